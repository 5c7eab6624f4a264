#include "report/read/server_uri.h"

#include <string_view>

namespace lite_report {
namespace {

constexpr std::string_view server_schemes[] = {"postgresql://", "postgres://"};
constexpr char mask[] = "***";

bool starts_with(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// The URI with the password of its user information ("user:password@host") masked.
std::string masked_user_information(std::string uri, std::size_t authority) {
  const std::size_t end = uri.find_first_of("/?#", authority);
  const std::size_t at = uri.rfind('@', end == std::string::npos ? uri.size() : end);
  if (at == std::string::npos || at < authority) return uri;
  const std::size_t colon = uri.find(':', authority);
  if (colon == std::string::npos || colon > at) return uri;
  return uri.replace(colon + 1, at - colon - 1, mask);
}

// The URI with the value of every "password=" parameter of its query masked.
std::string masked_password_parameters(std::string uri) {
  const std::size_t query = uri.find('?');
  if (query == std::string::npos) return uri;
  for (std::size_t start = query + 1; start < uri.size();) {
    std::size_t stop = uri.find('&', start);
    if (stop == std::string::npos) stop = uri.size();
    const std::string_view password_key = "password=";
    if (starts_with(std::string_view(uri).substr(start), password_key)) {
      const std::size_t value = start + password_key.size();
      uri.replace(value, stop - value, mask);
      stop = value + sizeof mask - 1;
    }
    start = stop + 1;
  }
  return uri;
}

}  // namespace

bool is_server_uri(const std::string& operand) {
  for (std::string_view scheme : server_schemes) {
    if (starts_with(operand, scheme)) return true;
  }
  return false;
}

bool looks_like_misspelt_server(const std::string& operand) {
  if (is_server_uri(operand)) return false;
  if (starts_with(operand, "postgresql:") || starts_with(operand, "postgres:")) return true;
  // A key=value connection string: its first word is one of libpq's keys.
  for (std::string_view key : {"host=", "hostaddr=", "dbname=", "service=", "user=", "port="}) {
    if (starts_with(operand, key)) return true;
  }
  return false;
}

std::string masked_operand(const std::string& operand) {
  for (std::string_view scheme : server_schemes) {
    if (starts_with(operand, scheme))
      return masked_password_parameters(masked_user_information(operand, scheme.size()));
  }
  return operand;
}

}  // namespace lite_report
