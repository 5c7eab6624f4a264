// The names of a database server among the operands: a `postgresql://` or `postgres://` URI. Such a name
// may carry a password, which is never shown: wherever the name is printed, its password is masked.
#pragma once

#include <string>

namespace lite_report {

// Whether `operand` names a PostgreSQL server rather than a file.
bool is_server_uri(const std::string& operand);

// Whether `operand` reads like a server's connection string that is not a URI lite_report takes
// ("postgresql:/host/db", "postgres:db", "host=... dbname=..."): a mistyped URI, never a file name meant.
bool looks_like_misspelt_server(const std::string& operand);

// `operand` as it may be shown: a URI's password ("user:PASSWORD@" and any "password=" parameter) as
// "***"; any other operand unchanged.
std::string masked_operand(const std::string& operand);

}  // namespace lite_report
