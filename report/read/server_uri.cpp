#include "report/read/server_uri.h"

#include <cctype>
#include <string_view>
#include <utility>
#include <vector>

namespace lite_report {
namespace {

// libpq's own spelling of the schemes; an operand's scheme is matched without regard to case.
constexpr std::string_view server_schemes[] = {"postgresql://", "postgres://"};
constexpr char mask[] = "***";

char lower(char character) { return static_cast<char>(std::tolower(static_cast<unsigned char>(character))); }

bool starts_with(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t index = 0; index < prefix.size(); ++index) {
    if (lower(text[index]) != lower(prefix[index])) return false;
  }
  return true;
}

// The length of the operand's server scheme ("postgresql://" in any case), or 0.
std::size_t scheme_length(std::string_view operand) {
  for (std::string_view scheme : server_schemes) {
    if (starts_with_ignoring_case(operand, scheme)) return scheme.size();
  }
  return 0;
}

int hex_value(char digit) {
  if (digit >= '0' && digit <= '9') return digit - '0';
  if (digit >= 'a' && digit <= 'f') return digit - 'a' + 10;
  if (digit >= 'A' && digit <= 'F') return digit - 'A' + 10;
  return -1;
}

// `text` with each "%HH" turned into its byte, as libpq decodes a URI's parts; a "%" without two hex
// digits stays as it is.
std::string percent_decoded(std::string_view text) {
  std::string decoded;
  for (std::size_t index = 0; index < text.size(); ++index) {
    if (text[index] == '%' && index + 2 < text.size()) {
      const int high = hex_value(text[index + 1]);
      const int low = hex_value(text[index + 2]);
      if (high >= 0 && low >= 0) {
        decoded += static_cast<char>(high * 16 + low);
        index += 2;
        continue;
      }
    }
    decoded += text[index];
  }
  return decoded;
}

// Whether one query parameter of a URI ("key=value", each part percent-encoded or not) carries a secret:
// its key, decoded, ends in "password" in any case ("password", "sslpassword"). A parameter without a
// plain "=" is judged by its decoded text up to its first "=" ("password%3Ds3cret"), which libpq refuses
// with the parameter in its message.
bool is_secret_parameter(std::string_view parameter) {
  const std::string decoded = percent_decoded(parameter.substr(0, parameter.find('=')));
  std::string key = decoded.substr(0, decoded.find('='));
  for (char& character : key) character = lower(character);
  const std::string_view secret = "password";
  return key.size() >= secret.size() && key.compare(key.size() - secret.size(), secret.size(), secret) == 0;
}

// Where the user information's password lies ("user:password@host"): its first byte and length, or none.
struct Span {
  std::size_t start = 0;
  std::size_t length = 0;
  bool found = false;
};

Span user_password(std::string_view uri, std::size_t authority) {
  const std::size_t end = uri.find_first_of("/?#", authority);
  const std::size_t at = uri.rfind('@', end == std::string_view::npos ? uri.size() : end);
  if (at == std::string_view::npos || at < authority) return {};
  const std::size_t colon = uri.find(':', authority);
  if (colon == std::string_view::npos || colon > at) return {};
  return {colon + 1, at - colon - 1, true};
}

// The query parameters of `uri` that carry a secret, each as its first byte and the byte after it, from the
// last to the first, so that each may be replaced in place.
std::vector<std::pair<std::size_t, std::size_t>> secret_parameters(std::string_view uri) {
  std::vector<std::pair<std::size_t, std::size_t>> secrets;
  const std::size_t query = uri.find('?');
  if (query == std::string_view::npos) return secrets;
  for (std::size_t start = query + 1; start <= uri.size();) {
    std::size_t stop = uri.find('&', start);
    if (stop == std::string_view::npos) stop = uri.size();
    if (is_secret_parameter(uri.substr(start, stop - start))) secrets.insert(secrets.begin(), {start, stop});
    start = stop + 1;
  }
  return secrets;
}

}  // namespace

bool is_server_uri(const std::string& operand) { return scheme_length(operand) > 0; }

bool carries_password(const std::string& operand) {
  const std::size_t authority = scheme_length(operand);
  if (authority == 0) return false;
  return user_password(operand, authority).found || !secret_parameters(operand).empty();
}

std::string password_refusal(const std::string& operand) {
  if (!carries_password(operand)) return "";
  // A command line is seen by every user of the machine (ps, the shell's history).
  return masked_operand(operand) +
         ": a password is not taken on the command line: keep it in libpq's password file (PGPASSFILE,"
         " ~/.pgpass) or its service file";
}

std::string libpq_uri(const std::string& operand) {
  std::string uri = operand;
  const std::size_t length = scheme_length(uri);
  for (std::size_t index = 0; index < length; ++index) uri[index] = lower(uri[index]);
  return uri;
}

bool looks_like_misspelt_server(const std::string& operand) {
  if (is_server_uri(operand)) return false;
  if (starts_with_ignoring_case(operand, "postgresql:") || starts_with_ignoring_case(operand, "postgres:"))
    return true;
  // A key=value connection string: its first word is one of libpq's keys.
  for (std::string_view key : {"host=", "hostaddr=", "dbname=", "service=", "user=", "port="}) {
    if (starts_with(operand, key)) return true;
  }
  return false;
}

std::string masked_operand(const std::string& operand) {
  const std::size_t authority = scheme_length(operand);
  if (authority == 0) return operand;
  std::string uri = operand;
  // The parameters first: masking the user's password moves what follows it.
  for (const auto& [start, stop] : secret_parameters(uri)) {
    const std::size_t equals = uri.find('=', start);
    // "key=***" where the key stands apart; else the whole parameter, whose key holds its value.
    if (equals != std::string::npos && equals < stop) {
      uri.replace(equals + 1, stop - equals - 1, mask);
    } else {
      uri.replace(start, stop - start, mask);
    }
  }
  const Span password = user_password(uri, authority);
  if (password.found) uri.replace(password.start, password.length, mask);
  return uri;
}

}  // namespace lite_report
