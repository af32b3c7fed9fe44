#pragma once
// Database: one SQLite connection for one operation of the analytics stores,
// opened with a busy time-out (a second writer waits instead of failing) and
// closed when it goes. Every value reaches a statement bound, never written
// into its text. Not shared between threads: each operation makes its own.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace messaging::analytics {

class Database {
 public:
  static constexpr int kBusyTimeoutMs = 5'000;

  // Text bound as TEXT; a plain std::string is bound as a BLOB.
  struct Text {
    std::string value;
  };
  using Bound = std::variant<int64_t, double, std::string, Text>;

  explicit Database(const std::filesystem::path& file);
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;
  explicit operator bool() const { return db_ != nullptr; }

  // Runs one statement with its values bound in order; `row` sees each result row.
  bool run(const char* sql, const std::vector<Bound>& values = {},
           const std::function<void(sqlite3_stmt*)>& row = {});
  bool run(const std::string& sql, const std::vector<Bound>& values = {},
           const std::function<void(sqlite3_stmt*)>& row = {}) {
    return run(sql.c_str(), values, row);
  }

  // Column readers for a row callback.
  static int64_t integer(sqlite3_stmt* row, int column);
  static double real(sqlite3_stmt* row, int column);
  static std::string text(sqlite3_stmt* row, int column);
  static bool isNull(sqlite3_stmt* row, int column);
  static std::string name(sqlite3_stmt* row, int column);
  static int columns(sqlite3_stmt* row);

 private:
  sqlite3* db_ = nullptr;
};

}  // namespace messaging::analytics
