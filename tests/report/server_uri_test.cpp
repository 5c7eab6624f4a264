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
  bool password;
  const char* shown;
};

class ServerUri : public testing::TestWithParam<UriCase> {};

TEST_P(ServerUri, IsToldApartAndShownWithoutItsPassword) {
  const UriCase& uri = GetParam();
  EXPECT_EQ(is_server_uri(uri.operand), uri.server);
  EXPECT_EQ(looks_like_misspelt_server(uri.operand), uri.misspelt);
  EXPECT_EQ(carries_password(uri.operand), uri.password);
  EXPECT_EQ(masked_operand(uri.operand), uri.shown);
}

const UriCase uri_cases[] = {
    {"a_file", "fleet.db", false, false, false, "fleet.db"},
    {"a_file_with_a_colon_and_at", "runs/a:b@c.db", false, false, false, "runs/a:b@c.db"},
    {"a_file_named_password", "password=s3cret", false, false, false, "password=s3cret"},
    {"no_password", "postgresql://fleet@db.example:5432/fleet", true, false, false,
     "postgresql://fleet@db.example:5432/fleet"},
    {"a_password", "postgresql://fleet:s3cret@db.example/fleet", true, false, true,
     "postgresql://fleet:***@db.example/fleet"},
    {"an_empty_password", "postgresql://fleet:@db.example/fleet", true, false, true,
     "postgresql://fleet:***@db.example/fleet"},
    {"short_scheme", "postgres://fleet:s3cret@db.example/fleet", true, false, true,
     "postgres://fleet:***@db.example/fleet"},
    {"upper_case_scheme", "POSTGRESQL://fleet:s3cret@db.example/fleet", true, false, true,
     "POSTGRESQL://fleet:***@db.example/fleet"},
    {"mixed_case_short_scheme", "PostGres://fleet@db.example/fleet", true, false, false,
     "PostGres://fleet@db.example/fleet"},
    {"at_in_the_password", "postgresql://fleet:a@b@db.example/fleet", true, false, true,
     "postgresql://fleet:***@db.example/fleet"},
    {"a_password_parameter", "postgresql://db.example/fleet?sslmode=require&password=s3cret&user=fleet", true,
     false, true, "postgresql://db.example/fleet?sslmode=require&password=***&user=fleet"},
    {"both", "postgresql://fleet:one@db.example/fleet?password=two", true, false, true,
     "postgresql://fleet:***@db.example/fleet?password=***"},
    {"an_encoded_letter_of_the_key", "postgresql://db.example/fleet?pass%77ord=s3cret", true, false, true,
     "postgresql://db.example/fleet?pass%77ord=***"},
    {"an_encoded_first_letter", "postgresql://db.example/fleet?%70assword=s3cret&user=fleet", true, false,
     true, "postgresql://db.example/fleet?%70assword=***&user=fleet"},
    {"an_encoded_upper_case_hex", "postgresql://db.example/fleet?p%41ssword=s3cret", true, false, true,
     "postgresql://db.example/fleet?p%41ssword=***"},
    {"an_encoded_equals_sign", "postgresql://db.example/fleet?password%3Ds3cret", true, false, true,
     "postgresql://db.example/fleet?***"},
    {"an_encoded_equals_sign_then_more", "postgresql://db.example/fleet?user=fleet&password%3Ds3cret&port=1",
     true, false, true, "postgresql://db.example/fleet?user=fleet&***&port=1"},
    {"an_upper_case_key", "postgresql://db.example/fleet?PASSWORD=s3cret", true, false, true,
     "postgresql://db.example/fleet?PASSWORD=***"},
    {"the_key_passphrase_of_tls", "postgresql://db.example/fleet?sslpassword=s3cret", true, false, true,
     "postgresql://db.example/fleet?sslpassword=***"},
    {"an_upper_case_scheme_and_encoded_key", "POSTGRES://db.example/fleet?pass%77ord=s3cret", true, false,
     true, "POSTGRES://db.example/fleet?pass%77ord=***"},
    {"a_key_that_only_looks_like_one", "postgresql://db.example/fleet?passwordless=yes", true, false, false,
     "postgresql://db.example/fleet?passwordless=yes"},
    {"a_value_holding_the_word", "postgresql://db.example/fleet?application_name=password", true, false,
     false, "postgresql://db.example/fleet?application_name=password"},
    {"a_percent_without_digits", "postgresql://db.example/fleet?application_name=100%", true, false, false,
     "postgresql://db.example/fleet?application_name=100%"},
    {"at_only_in_the_query", "postgresql://db.example/fleet?user=a:b@c", true, false, false,
     "postgresql://db.example/fleet?user=a:b@c"},
    {"one_slash", "postgresql:/db.example/fleet", false, true, false, "postgresql:/db.example/fleet"},
    {"one_slash_upper_case", "POSTGRESQL:/db.example/fleet", false, true, false,
     "POSTGRESQL:/db.example/fleet"},
    {"no_slash", "postgres:fleet", false, true, false, "postgres:fleet"},
    {"key_value", "host=db.example dbname=fleet", false, true, false, "host=db.example dbname=fleet"},
    {"service", "service=fleet", false, true, false, "service=fleet"},
};

TEST(ServerUriForLibpq, TakesTheSchemeInLowerCaseAndTheRestAsGiven) {
  EXPECT_EQ(libpq_uri("POSTGRESQL://Fleet@DB.example/Fleet?sslmode=require"),
            "postgresql://Fleet@DB.example/Fleet?sslmode=require");
  EXPECT_EQ(libpq_uri("PostGres://db/fleet"), "postgres://db/fleet");
  EXPECT_EQ(libpq_uri("postgresql://db/fleet"), "postgresql://db/fleet");
}

INSTANTIATE_TEST_SUITE_P(Operands, ServerUri, testing::ValuesIn(uri_cases),
                         [](const testing::TestParamInfo<UriCase>& test) { return test.param.label; });

}  // namespace
}  // namespace lite_report
