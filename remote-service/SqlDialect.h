#pragma once
// Rewrites statements of the tenant server's SQL dialect into SQLite, token by token:
//   top(n) / top n          -> a LIMIT n at the end of that select (or before its closing bracket)
//   '+' beside a string literal or CAST(... AS [n]varchar/char ...) -> '||'
//   N'text'                 -> 'text';  dbo.Name -> Name
//   a batch ("a; b" or "insert ... values (...) select ...") -> its statements, in order
// getdate(), SCOPE_IDENTITY() and the stamp function are SQL functions of the service, not rewrites.

#include <stdexcept>
#include <string>
#include <vector>

struct DialectError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

namespace SqlDialect {
// Throws DialectError for text that cannot be tokenized (an unterminated literal, say).
std::vector<std::string> translate(const std::string& sql);
// ASCII letters in lower case, as names and keywords are compared.
std::string lower(std::string s);
}
