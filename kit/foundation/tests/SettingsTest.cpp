/*
 * Checks loading settings from text and files, reading them by dotted path, and laying one file
 * over another. Loading calls answer with an empty string on success and a reason otherwise, so
 * the tests compare that string before trusting the values.
 */
#include "kit/foundation/Settings.h"

#include <gtest/gtest.h>

#include <fstream>

#include "kit/foundation/tests/ScratchDir.h"
namespace {

TEST(Settings, DottedPathsReachNestedValues) {
  kit::Settings s;
  ASSERT_EQ(s.loadText(R"({"api":{"base":"http://127.0.0.1:8080/","timeout":15,"gzip":true},"ratio":1.5})"), "");
  EXPECT_EQ(s.string("api.base", ""), "http://127.0.0.1:8080/");
  EXPECT_EQ(s.integer("api.timeout", 0), 15);
  EXPECT_TRUE(s.boolean("api.gzip", false));
  EXPECT_DOUBLE_EQ(s.number("ratio", 0), 1.5);
  EXPECT_EQ(s.string("api.missing", "fallback"), "fallback");
  // The path goes on past a plain string, which has nothing below it; asked without a fallback,
  // the answer is an empty optional.
  EXPECT_FALSE(s.string("api.base.deeper").has_value());
  EXPECT_FALSE(s.has("nothing"));
}

TEST(Settings, BadFileKeepsPreviousValuesAndSaysWhy) {
  kit::Settings s;
  ASSERT_EQ(s.loadText(R"({"a":"kept"})"), "");
  EXPECT_NE(s.loadText("{not json"), "");
  // Valid JSON is not enough: the top level has to be an object.
  EXPECT_NE(s.loadText("[1,2]"), "");
  EXPECT_NE(s.load("/nonexistent/settings.json"), "");
  EXPECT_EQ(s.string("a", ""), "kept");
}

TEST(Settings, OverlayMergesObjectsKeyByKey) {
  kit::Settings s;
  ASSERT_EQ(s.loadText(R"({"api":{"base":"a","timeout":15},"keep":1})"), "");
  const kit::testing::ScratchDir scratch;
  const std::string path = scratch / "overlay.json";
  ASSERT_FALSE(path.empty());
  // Overrides one member of "api" only, so timeout has to keep its 15 from the base text.
  std::ofstream(path) << R"({"api":{"base":"b"},"extra":true})";
  ASSERT_EQ(s.overlay(path), "");
  EXPECT_EQ(s.string("api.base", ""), "b");
  EXPECT_EQ(s.integer("api.timeout", 0), 15);
  EXPECT_EQ(s.integer("keep", 0), 1);
  EXPECT_TRUE(s.boolean("extra", false));
  // A broken overlay must leave the earlier merge as it was.
  std::ofstream(path) << "{broken";
  EXPECT_NE(s.overlay(path), "");
  EXPECT_EQ(s.string("api.base", ""), "b");
}

TEST(Settings, DefaultFileOfTheTreeParses) {
  kit::Settings s;
  EXPECT_EQ(s.load(std::string(VT_SOURCE_DIR) + "/config/settings.json"), "");
}

}  // namespace

namespace {

TEST(Settings, DeeplyNestedTextIsAnErrorNotACrash) {
  kit::Settings s;
  // A hundred thousand open brackets must end in an error text rather than use up the stack.
  EXPECT_NE(s.loadText(std::string(100000, '[')), "");
}

}  // namespace
