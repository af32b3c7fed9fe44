/*
 * Opens a SQLite connection, runs one prepared statement at a time with bound values, and reads
 * columns from the current row. A failed open leaves db_ null, which the bool operator exposes and
 * which makes run return false.
 */
#include "messaging/analytics/Database.h"

#include <sqlite3.h>

namespace messaging::analytics {

Database::Database(const std::filesystem::path& file) {
  if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
    // SQLite usually hands back a handle even when opening fails, and it must be closed too.
    sqlite3_close(db_);
    db_ = nullptr;
    return;
  }
  sqlite3_busy_timeout(db_, kBusyTimeoutMs);
}

Database::~Database() { sqlite3_close(db_); }

bool Database::run(const char* sql, const std::vector<Bound>& values,
                   const std::function<void(sqlite3_stmt*)>& row) {
  if (!db_) return false;
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db_, sql, -1, &statement, nullptr) != SQLITE_OK) return false;
  // SQLite numbers its parameters from 1.
  int at = 1;
  for (const auto& v : values) {
    if (const auto* i = std::get_if<int64_t>(&v)) {
      sqlite3_bind_int64(statement, at++, *i);
    } else if (const auto* d = std::get_if<double>(&v)) {
      sqlite3_bind_double(statement, at++, *d);
    } else if (const auto* t = std::get_if<Text>(&v)) {
      // SQLITE_TRANSIENT makes SQLite take its own copy of the bytes.
      sqlite3_bind_text(statement, at++, t->value.data(), static_cast<int>(t->value.size()), SQLITE_TRANSIENT);
    } else {
      const auto& bytes = std::get<std::string>(v);
      sqlite3_bind_blob(statement, at++, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
    }
  }
  int step = SQLITE_ROW;
  // The row pointer given to the callback is valid for that step only. The loop ends on
  // SQLITE_DONE or an error, and only the former returns true.
  while ((step = sqlite3_step(statement)) == SQLITE_ROW)
    if (row) row(statement);
  sqlite3_finalize(statement);
  return step == SQLITE_DONE;
}

int64_t Database::integer(sqlite3_stmt* row, int column) { return sqlite3_column_int64(row, column); }
double Database::real(sqlite3_stmt* row, int column) { return sqlite3_column_double(row, column); }
std::string Database::text(sqlite3_stmt* row, int column) {
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(row, column));
  // SQL NULL becomes an empty string; use isNull to tell them apart.
  return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(row, column))) : std::string();
}
bool Database::isNull(sqlite3_stmt* row, int column) { return sqlite3_column_type(row, column) == SQLITE_NULL; }
std::string Database::name(sqlite3_stmt* row, int column) { return sqlite3_column_name(row, column); }
int Database::columns(sqlite3_stmt* row) { return sqlite3_column_count(row); }

}  // namespace messaging::analytics
