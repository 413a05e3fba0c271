// The channel-layout text, the layouts parsed from it, the queries over them and the names of buses.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <memory>
#include <new>

#include "IFxProcessor.h"

namespace fx {

namespace {

// Calls visit(piece) for every non-empty piece of text between separators.
template <typename Visit>
void SplitPieces(std::string_view text, char separator, Visit visit) {
  // Running while start <= size visits the piece after the last separator; adjacent separators
  // give empty pieces, which are skipped, so "1-1  2-2" gives "1-1" and "2-2".
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(separator, start);
    if (end == std::string_view::npos) end = text.size();
    if (end > start) visit(text.substr(start, end - start));
    // At the end of text this moves start to size + 1, which ends the loop.
    start = end + 1;
  }
}

// The same characters isspace accepts in the C locale, without depending on the current locale.
bool IsScanfSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// A token read the way "%d" reads it: leading white space, an optional sign and the leading digits; no
// number reads as 0. Values beyond an int saturate instead of wrapping.
int ReadCount(std::string_view token) {
  // "+12x" reads 12, "abc" and "-" read 0.
  size_t i = 0;
  while (i < token.size() && IsScanfSpace(token[i])) ++i;
  bool negative = false;
  if (i < token.size() && (token[i] == '+' || token[i] == '-')) negative = token[i++] == '-';
  int64_t value = 0;
  for (; i < token.size() && token[i] >= '0' && token[i] <= '9'; ++i) {
    // Capping at INT_MAX + 1 lets "-2147483648" read exactly INT_MIN while larger positives clamp
    // to INT_MAX; the int64 never overflows.
    value = std::min<int64_t>(value * 10 + (token[i] - '0'), int64_t(INT_MAX) + 1);
  }
  if (negative) value = -value;
  return int(std::clamp<int64_t>(value, INT_MIN, INT_MAX));
}

int SaturatingAdd(int a, int b) { return int(std::clamp<int64_t>(int64_t(a) + b, INT_MIN, INT_MAX)); }

}  // namespace

void IFxProcessor::ParseBusList(int direction, std::string_view side, ChannelLayout& layout, int& busCount,
                                int& channelTotal) {
  SplitPieces(side, '.', [&](std::string_view token) {
    // Any other text is read as a number, so "x" counts as 0 channels.
    const int channels = token == "*" ? BusSpec::kWildcardChannels : ReadCount(token);
    channelTotal = SaturatingAdd(channelTotal, channels);
    // A "0" piece adds no bus; this is how a side without buses is spelled.
    if (channels == 0) return;
    // A layout short of a bus would describe other channels than the text: out of memory, nothing is parsed.
    if (!layout.AddBus(direction, channels)) throw std::bad_alloc();
    ++busCount;
  });
}

int IFxProcessor::ParseChannelLayouts(const char* text, OwnedPtrList<ChannelLayout>& layouts, int& maxInputChannels,
                                      int& maxOutputChannels, int& maxInputBuses, int& maxOutputBuses) {
  int count = 0;
  maxInputChannels = maxOutputChannels = maxInputBuses = maxOutputBuses = 0;
  if (!text) return 0;

  SplitPieces(std::string_view(text), ' ', [&](std::string_view alternative) {
    auto owned = std::make_unique<ChannelLayout>();
    ChannelLayout* layout = owned.get();
    int buses[kNumBusDirections] = {0, 0};
    int totals[kNumBusDirections] = {0, 0};
    // Counts the '-' pieces; only the first two are parsed.
    int side = 0;
    // The first piece is the input side, the second the output side; any further piece is ignored.
    SplitPieces(alternative, '-', [&](std::string_view piece) {
      if (side < kNumBusDirections) ParseBusList(side, piece, *layout, buses[side], totals[side]);
      ++side;
    });
    // The maxima only grow, starting from 0, so negative totals never lower them.
    maxInputChannels = std::max(maxInputChannels, totals[kBusInput]);
    maxOutputChannels = std::max(maxOutputChannels, totals[kBusOutput]);
    maxInputBuses = std::max(maxInputBuses, buses[kBusInput]);
    maxOutputBuses = std::max(maxOutputBuses, buses[kBusOutput]);
    // Until the list takes the pointer, owned still frees the layout on a throw; layouts added
    // earlier stay in the list.
    if (!layouts.Add(layout)) throw std::bad_alloc();
    owned.release();
    ++count;
  });
  return count;
}

int IFxProcessor::MostBuses(int direction, int* layoutIndex) const {
  int most = 0;
  int index = 0;
  for (int i = 0; i < NChannelLayouts(); ++i) {
    const int n = mChannelLayouts.Get(i)->NBuses(direction);
    // >= makes the last layout among equals win; with no layouts the result is 0 with index 0.
    if (n >= most) {
      most = n;
      index = i;
    }
  }
  if (layoutIndex) *layoutIndex = index;
  return most;
}

int IFxProcessor::MostChannelsOnBus(int direction, int busIndex) const {
  const ChannelLayout* first = mChannelLayouts.Get(0);
  // Only the first layout is checked for a wildcard.
  if (first && first->HasWildcard(direction)) return -1;
  // A bus position past the largest bus count in any layout has no channels.
  if (busIndex < 0 || busIndex >= MostBuses(direction)) return 0;
  int most = 0;
  for (int i = 0; i < NChannelLayouts(); ++i) {
    most = std::max(most, mChannelLayouts.Get(i)->BusChannels(direction, busIndex));
  }
  return most;
}

int IFxProcessor::FindChannelLayout(std::span<const int> inputChannelCounts,
                                    std::span<const int> outputChannelCounts) const {
  const std::span<const int> wanted[kNumBusDirections] = {inputChannelCounts, outputChannelCounts};
  for (int i = 0; i < NChannelLayouts(); ++i) {
    const ChannelLayout* layout = mChannelLayouts.Get(i);
    bool match = true;
    for (int dir = 0; dir < kNumBusDirections && match; ++dir) {
      // The bus counts must match exactly before the channel counts are compared bus by bus.
      if (size_t(layout->NBuses(dir)) != wanted[dir].size()) {
        match = false;
        break;
      }
      for (size_t b = 0; b < wanted[dir].size() && match; ++b) {
        match = layout->BusChannels(dir, int(b)) == wanted[dir][b];
      }
    }
    if (match) return i;
  }
  return -1;
}

bool IFxProcessor::HasChannelTotals(int inputTotal, int outputTotal) const {
  for (int i = 0; i < NChannelLayouts(); ++i) {
    const ChannelLayout* layout = mChannelLayouts.Get(i);
    // A negative total, as in HasChannelTotals(2, -1), accepts any layout on that side.
    const bool inputMatches = inputTotal < 0 || layout->ChannelTotal(kBusInput) == inputTotal;
    const bool outputMatches = outputTotal < 0 || layout->ChannelTotal(kBusOutput) == outputTotal;
    if (inputMatches && outputMatches) return true;
  }
  return false;
}

void IFxProcessor::MakeBusName(int direction, int busIndex, int busCount, GrowString& name) const {
  if (direction == kBusInput) {
    // Exactly two input buses are named "Main" and "Aux"; any other count but one numbers them
    // from busIndex, so three give "Input 0" to "Input 2".
    if (busCount == 1) {
      name.Set("Input");
    } else if (busCount == 2) {
      name.Set(busIndex == 0 ? "Main" : "Aux");
    } else {
      name.Printf(32, "Input %i", busIndex);
    }
  } else {
    if (busCount == 1) {
      name.Set("Output");
    } else {
      // Output buses have no two-bus case: two give "Output 0" and "Output 1".
      name.Printf(32, "Output %i", busIndex);
    }
  }
}

}  // namespace fx
