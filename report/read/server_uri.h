// The names of a database server among the operands: a `postgresql://` or `postgres://` URI. Such a name
// may carry a password, which is never shown: wherever the name is printed, its password is masked.
#pragma once

#include <string>

namespace lite_report {

// Whether `operand` names a PostgreSQL server rather than a file: its scheme is "postgresql://" or
// "postgres://" in any case.
bool is_server_uri(const std::string& operand);

// Whether a server's URI carries a password: in its user information ("user:PASSWORD@"), or in a query
// parameter whose key, percent-decoded, is "password" or "sslpassword" in any case ("pass%77ord=...",
// "?password%3D...").
bool carries_password(const std::string& operand);

// Why `operand` is refused where it carries a password (its password masked), or "" where it carries none.
std::string password_refusal(const std::string& operand);

// A server's URI as libpq takes it: its scheme in lower case, the rest as given.
std::string libpq_uri(const std::string& operand);

// Whether `operand` reads like a server's connection string that is not a URI lite_report takes
// ("postgresql:/host/db", "postgres:db", "host=... dbname=..."): a mistyped URI, never a file name meant.
bool looks_like_misspelt_server(const std::string& operand);

// `operand` as it may be shown: a URI's password ("user:PASSWORD@", and the value of every parameter that
// carries_password finds, or the whole parameter where its key holds the value) as "***"; any other
// operand unchanged.
std::string masked_operand(const std::string& operand);

}  // namespace lite_report
