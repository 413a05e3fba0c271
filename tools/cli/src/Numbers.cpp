#include <cli/Numbers.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace cli {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// sign? digits* ('.' digits*)? (e sign? digits+)? with at least one digit before the exponent: what strtod
// reads as decimal, without the spellings it also takes (blanks, hex, inf, nan).
bool PlainDecimal(const std::string& t) {
  size_t i = 0, digits = 0;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
  for (; i < t.size() && IsDigit(t[i]); ++i) ++digits;
  if (i < t.size() && t[i] == '.')
    for (++i; i < t.size() && IsDigit(t[i]); ++i) ++digits;
  if (digits == 0) return false;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    size_t expDigits = 0;
    for (; i < t.size() && IsDigit(t[i]); ++i) ++expDigits;
    if (expDigits == 0) return false;
  }
  return i == t.size();
}

}  // namespace

bool ParseNumber(const std::string& text, double lo, double hi, double& out) {
  if (!PlainDecimal(text)) return false;
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (end != text.c_str() + text.size() || !std::isfinite(v) || v < lo || v > hi) return false;
  out = v;
  return true;
}

bool ParseWhole(const std::string& text, int64_t lo, int64_t hi, int64_t& out) {
  size_t i = (!text.empty() && (text[0] == '+' || text[0] == '-')) ? 1 : 0;
  if (i == text.size()) return false;
  for (; i < text.size(); ++i)
    if (!IsDigit(text[i])) return false;
  errno = 0;
  char* end = nullptr;
  const long long v = std::strtoll(text.c_str(), &end, 10);
  if (errno == ERANGE || end != text.c_str() + text.size() || v < lo || v > hi) return false;
  out = static_cast<int64_t>(v);
  return true;
}

}  // namespace cli
