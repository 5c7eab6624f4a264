// The names of a PostgreSQL server among the operands: which operands name one, which read like a
// misspelt one, and how each is shown with its password masked.
#include <gtest/gtest.h>

#include <string>

#include "report/read/server_uri.h"

namespace lite_report {
namespace {

struct UriCase {
  const char* label;
  const char* operand;
  bool server;
  bool misspelt;
  const char* shown;
};

class ServerUri : public testing::TestWithParam<UriCase> {};

TEST_P(ServerUri, IsToldApartAndShownWithoutItsPassword) {
  const UriCase& uri = GetParam();
  EXPECT_EQ(is_server_uri(uri.operand), uri.server);
  EXPECT_EQ(looks_like_misspelt_server(uri.operand), uri.misspelt);
  EXPECT_EQ(masked_operand(uri.operand), uri.shown);
}

const UriCase uri_cases[] = {
    {"a_file", "fleet.db", false, false, "fleet.db"},
    {"a_file_with_a_colon_and_at", "runs/a:b@c.db", false, false, "runs/a:b@c.db"},
    {"no_password", "postgresql://fleet@db.example:5432/fleet", true, false,
     "postgresql://fleet@db.example:5432/fleet"},
    {"a_password", "postgresql://fleet:s3cret@db.example/fleet", true, false,
     "postgresql://fleet:***@db.example/fleet"},
    {"short_scheme", "postgres://fleet:s3cret@db.example/fleet", true, false,
     "postgres://fleet:***@db.example/fleet"},
    {"at_in_the_password", "postgresql://fleet:a@b@db.example/fleet", true, false,
     "postgresql://fleet:***@db.example/fleet"},
    {"a_password_parameter", "postgresql://db.example/fleet?sslmode=require&password=s3cret&user=fleet", true,
     false, "postgresql://db.example/fleet?sslmode=require&password=***&user=fleet"},
    {"both", "postgresql://fleet:one@db.example/fleet?password=two", true, false,
     "postgresql://fleet:***@db.example/fleet?password=***"},
    {"at_only_in_the_query", "postgresql://db.example/fleet?user=a:b@c", true, false,
     "postgresql://db.example/fleet?user=a:b@c"},
    {"one_slash", "postgresql:/db.example/fleet", false, true, "postgresql:/db.example/fleet"},
    {"no_slash", "postgres:fleet", false, true, "postgres:fleet"},
    {"key_value", "host=db.example dbname=fleet", false, true, "host=db.example dbname=fleet"},
    {"service", "service=fleet", false, true, "service=fleet"},
};

INSTANTIATE_TEST_SUITE_P(Operands, ServerUri, testing::ValuesIn(uri_cases),
                         [](const testing::TestParamInfo<UriCase>& info) { return info.param.label; });

}  // namespace
}  // namespace lite_report
