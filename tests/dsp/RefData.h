#pragma once
// Reads the files the reference scripts write ("key v0 v1 ..." with values as hexadecimal floats, so they
// arrive bit for bit) and compares kernel output with them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace refdata
{
// Exact parse of Python's float.hex() format (and inf/nan), independent of the C runtime's strtod.
inline double ParseHex(const std::string& s)
{
  size_t i = 0;
  bool neg = false;
  if (s[i] == '-' || s[i] == '+')
    neg = s[i++] == '-';
  if (s.compare(i, 3, "inf") == 0)
    return neg ? -INFINITY : INFINITY;
  if (s.compare(i, 3, "nan") == 0)
    return NAN;
  i += 2; // 0x
  uint64_t mant = 0;
  int fracDigits = 0;
  bool frac = false;
  for (; i < s.size() && s[i] != 'p'; ++i)
  {
    if (s[i] == '.')
    {
      frac = true;
      continue;
    }
    const char c = s[i];
    const int d = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
    mant = mant * 16 + static_cast<uint64_t>(d);
    if (frac)
      ++fracDigits;
  }
  const int exp = std::atoi(s.c_str() + i + 1);
  const double v = std::ldexp(static_cast<double>(mant), exp - 4 * fracDigits);
  return neg ? -v : v;
}

class RefFile
{
public:
  bool Load(const std::string& name)
  {
    const char* dir = std::getenv("TP_REF_DIR");
    if (!dir)
      return false;
    std::ifstream in(std::string(dir) + "/" + name);
    if (!in)
      return false;
    std::string line;
    while (std::getline(in, line))
    {
      if (!line.empty() && line.back() == '\r')
        line.pop_back();
      std::istringstream ls(line);
      std::string key, tok;
      ls >> key;
      std::vector<double>& v = mValues[key];
      while (ls >> tok)
        v.push_back(ParseHex(tok));
    }
    return !mValues.empty();
  }

  const std::vector<double>& Get(const std::string& key) const
  {
    static const std::vector<double> empty;
    auto it = mValues.find(key);
    EXPECT_NE(it, mValues.end()) << "missing reference record " << key;
    return it == mValues.end() ? empty : it->second;
  }

  bool Has(const std::string& key) const { return mValues.count(key) != 0; }

private:
  std::map<std::string, std::vector<double>> mValues;
};

// True when this platform's math library gives the same bits as the one the references ran on.
inline bool LibmMatchesReference()
{
  RefFile f;
  if (!f.Load("libm.txt"))
    return false;
  bool same = true;
  for (int i = 0; i < 64; ++i)
  {
    const double x = i * 0.37 - 11.0;
    const double u = (i + 1) / 67.0;
    same = same && std::exp(x * 0.1151292546497) == f.Get("exp")[i];
    same = same && std::log10(u) == f.Get("log10")[i];
    same = same && std::log(u) == f.Get("log")[i];
    same = same && std::pow(10.0, x / 40.0) == f.Get("pow10")[i];
    same = same && std::pow(u, 25.0) == f.Get("powexp")[i];
    same = same && std::sin(u * 3.0) == f.Get("sin")[i];
    same = same && std::cos(u * 3.0) == f.Get("cos")[i];
  }
  return same;
}

inline bool SameBits(double a, double b)
{
  if (std::isnan(a) || std::isnan(b))
    return std::isnan(a) && std::isnan(b);
  uint64_t x, y;
  std::memcpy(&x, &a, 8);
  std::memcpy(&y, &b, 8);
  return x == y;
}

// Compares a sequence: bit for bit when `exact`, else within relTol of the larger magnitude (plus absTol).
inline ::testing::AssertionResult Matches(const std::vector<double>& actual, const std::vector<double>& expected,
                                          bool exact, double relTol = 1e-9, double absTol = 1e-15)
{
  if (actual.size() != expected.size())
    return ::testing::AssertionFailure() << "size " << actual.size() << " vs " << expected.size();
  for (size_t i = 0; i < actual.size(); ++i)
  {
    const double a = actual[i], e = expected[i];
    bool ok;
    if (exact)
      ok = SameBits(a, e);
    else if (std::isnan(a) || std::isnan(e) || std::isinf(a) || std::isinf(e))
      ok = SameBits(a, e) || a == e;
    else
      ok = std::fabs(a - e) <= relTol * std::max(std::fabs(a), std::fabs(e)) + absTol;
    if (!ok)
    {
      char buf[128];
      std::snprintf(buf, sizeof buf, "at %zu: %.17g (%a) vs expected %.17g (%a)", i, a, a, e, e);
      return ::testing::AssertionFailure() << buf << (exact ? " [bit-exact]" : " [tolerance]");
    }
  }
  return ::testing::AssertionSuccess();
}
} // namespace refdata
