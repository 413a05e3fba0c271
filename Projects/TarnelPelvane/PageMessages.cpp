// The plug-in's side of the conversation with its page: the opening sequence, the 50 ms tick and the tagged
// messages the page sends.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>

#include "GrowString.h"
#include "PresetName.h"
#include "TarnelPelvane.h"

namespace {

using json = nlohmann::json;

// Texts from files and hosts are not always valid UTF-8; replacing bad bytes keeps the writer from throwing.
std::string Dump(const json& j) { return j.dump(-1, ' ', false, json::error_handler_t::replace); }

std::string PayloadToString(const void* data, int dataSize) {
  if (!data || dataSize <= 0) return std::string();
  std::string s(static_cast<const char*>(data), static_cast<size_t>(dataSize));
  if (!s.empty() && s.back() == '\0') s.pop_back();
  return s;
}

std::string UpToNul(const std::string& s) { return s.substr(0, std::min(s.size(), std::strlen(s.c_str()))); }

int Saturate(double v) {
  if (std::isnan(v)) return 0;
  v = std::trunc(v);
  if (v <= static_cast<double>(INT_MIN)) return INT_MIN;
  if (v >= static_cast<double>(INT_MAX)) return INT_MAX;
  return static_cast<int>(v);
}

int SaturateInteger(const json& v) {
  if (v.is_number_unsigned()) {
    const uint64_t u = v.get<uint64_t>();
    return u > static_cast<uint64_t>(INT_MAX) ? INT_MAX : static_cast<int>(u);
  }
  const int64_t i = v.get<int64_t>();
  return i < INT_MIN ? INT_MIN : i > INT_MAX ? INT_MAX : static_cast<int>(i);
}

// A decimal integer at the start of a text (leading white space, optional sign, digits); 0 when the text
// starts otherwise. Saturates instead of overflowing.
int TextToInt(const std::string& text) {
  errno = 0;
  const long long v = std::strtoll(text.c_str(), nullptr, 10);
  return v < INT_MIN ? INT_MIN : v > INT_MAX ? INT_MAX : static_cast<int>(v);
}

// A preference integer from the page: numbers and numeric texts; false for other types.
bool PageInt(const json& v, int& out) {
  if (v.is_number_integer()) out = SaturateInteger(v);
  else if (v.is_number_float()) out = Saturate(v.get<double>());
  else if (v.is_string()) out = TextToInt(v.get<std::string>());
  else return false;
  return true;
}

// An editor size from the page: numbers and booleans.
bool SizeInt(const json& v, int& out) {
  if (v.is_boolean()) out = v.get<bool>() ? 1 : 0;
  else if (v.is_number_integer()) out = SaturateInteger(v);
  else if (v.is_number_float()) out = Saturate(v.get<double>());
  else return false;
  return true;
}

// A message this large is no message of the page's; it is dropped before anything reads it.
constexpr int kMaxMessageBytes = 1 << 20;

}  // namespace

void TarnelPelvane::SendJsonToPage(int msgTag, const std::string& text) {
  PostArbitraryMessageToUI(msgTag, static_cast<int>(text.size()), text.data());
}

void TarnelPelvane::SendAllValuesToPage() {
  for (int i = 0; i < NParams(); ++i) PostParamValueToUI(i, GetParam(i)->GetNormalized(), true);
}

void TarnelPelvane::SendUserPresetList() {
  json list = json::array();
  for (const std::string& name : mUserPresetNames) list.push_back(name);
  SendJsonToPage(EditorMessageTag::UserPresetList, Dump(list));
}

void TarnelPelvane::OnEditorOpened() {
  try {
    SendAllValuesToPage();

    json presets = json::array();
    for (int i = 0; i < NPresets(); ++i) presets.push_back(PresetNameAt(i));
    fx::GrowString track;
    ReadTrackName(track);
    json info{{"buildDate", __DATE__},
              {"dark", mDisplayPrefs.dark},
              {"dbRange", mDisplayPrefs.dbRange},
              {"factoryPresets", std::move(presets)},
              {"height", 600},
              {"manufacturer", "Tarnel"},
              {"name", "TarnelPelvane"},
              {"numChans", mNumChans.load()},
              {"tilt", mDisplayPrefs.tilt},
              {"trackname", track.Get()},
              {"version", "1.1.1"},
              {"width", 800}};
    SendJsonToPage(EditorMessageTag::PlugInfo, Dump(info));

    ScanUserPresets();
    SendUserPresetList();

    if (!mIsLearning.load()) SendJsonToPage(EditorMessageTag::LearningDone, R"({"msg":"done"})");
  } catch (...) {
    // Nothing may leave a call from the editor; the page simply misses what could not be built.
  }
  mEditorOpen.store(true);
}

void TarnelPelvane::OnEditorClosed() { mEditorOpen.store(false); }

void TarnelPelvane::IdleTick() {
  if (!mEditorOpen.load() || mSampleRate.load() <= 0) return;
  try {
    double freqs[SpectrumSnapshot::kBands];
    double gains[SpectrumSnapshot::kBands];
    bool valid = false;
    {
      std::lock_guard<std::mutex> lock(mSpectrumMutex);
      valid = mSpectrum.valid;
      if (valid) {
        std::copy_n(mSpectrum.freqs, SpectrumSnapshot::kBands, freqs);
        std::copy_n(mSpectrum.gains, SpectrumSnapshot::kBands, gains);
      }
    }
    json eq = json::array(), fr = json::array();
    if (valid) {
      for (int i = 0; i < SpectrumSnapshot::kBands; ++i) {
        eq.push_back(gains[i]);
        fr.push_back(freqs[i]);
      }
    }
    SendJsonToPage(EditorMessageTag::Spectrum, Dump(json{{"eq", std::move(eq)}, {"freqs", std::move(fr)}}));
    PostControlValueToUI(EditorMessageTag::GainReduction, mGainReductionDB.load());

    if (mLearningJustFinished.load()) {
      SendAllValuesToPage();
      SendJsonToPage(EditorMessageTag::LearningDone, R"({"msg":"done"})");
      mLearningJustFinished.store(false);
    } else if (mIsLearning.load()) {
      SendJsonToPage(EditorMessageTag::LearningProgress,
                     Dump(json{{"msg", "Learning compression parameters..."}, {"pct", LearningProgress()}}));
    }
  } catch (...) {
  }
}

std::string TarnelPelvane::UserPresetPath(const std::string& name) const {
  return SettingsFolderPath() + "/" + name + ".fxp";
}

bool TarnelPelvane::SaveUserPreset(const std::string& name) {
  // The export writes an exclusive temporary file beside the preset and renames it over the preset only
  // when that is a regular file or nothing: a failed write keeps an older preset of that name intact, and a
  // folder, link, FIFO or device named like the preset is refused without being opened.
  const std::string path = UserPresetPath(name);
  std::lock_guard<std::mutex> lock(mFileMutex);
  return ExportProgramFile(path.c_str());
}

void TarnelPelvane::SendSaveFailed(const char* what, const std::string* name, const char* reason) {
  json j{{"what", what}, {"reason", reason}};
  if (name) j["name"] = *name;
  SendJsonToPage(EditorMessageTag::SaveFailed, Dump(j));
}

bool TarnelPelvane::OnEditorMessage(int msgTag, int ctrlTag, int dataSize, const void* data) {
  if (dataSize > kMaxMessageBytes) return true;
  try {
    const std::string text = PayloadToString(data, dataSize);
    switch (msgTag) {
      case EditorMessageTag::FactoryPreset:
        if (text == "Empty") {
          DefaultParamValues();
          // The reset reaches the processing members and the host as well as the page.
          for (int i = 0; i < NParams(); ++i) {
            OnParamValueChanged(i, fx::kOriginPresetRecall, -1);
            BeginParamGesture(i);
            SendParamToHost(i, GetParam(i)->GetNormalized());
            EndParamGesture(i);
          }
          SendAllValuesToPage();
        } else {
          RecallPresetByName(UpToNul(text).c_str());
        }
        break;
      case EditorMessageTag::LoadUserPreset: {
        const std::string name = UpToNul(text);
        if (IsSafePresetName(name)) ImportProgramFile(UserPresetPath(name).c_str());
        break;
      }
      case EditorMessageTag::SaveUserPreset: {
        const std::string name = UpToNul(text);
        // The page shows the failure; without a word it would look saved.
        if (!IsSafePresetName(name)) SendSaveFailed("preset", &name, "name");
        else if (!SaveUserPreset(name)) SendSaveFailed("preset", &name, "write");
        ScanUserPresets();
        SendUserPresetList();
        break;
      }
      case EditorMessageTag::Preferences: {
        const std::string t = UpToNul(text);
        const json j = json::parse(t, nullptr, false, false);
        if (j.is_discarded()) break;
        if (j.is_object()) {
          // Shared by every instance: only values inside the page's ranges are kept, non-finite tilts not at all.
          int v = 0;
          if (auto it = j.find("dark"); it != j.end() && PageInt(*it, v))
            mDisplayPrefs.dark = std::clamp(v, Preferences::kMinDark, Preferences::kMaxDark);
          if (auto it = j.find("dbRange"); it != j.end() && PageInt(*it, v))
            mDisplayPrefs.dbRange = std::clamp(v, Preferences::kMinDbRange, Preferences::kMaxDbRange);
          if (auto it = j.find("tilt"); it != j.end()) {
            if (it->is_number()) Preferences::TakeTilt(mDisplayPrefs, it->get<double>());
            else if (it->is_string()) Preferences::TakeTilt(mDisplayPrefs, Preferences::ParseDecimal(it->get<std::string>()));
          }
        }
        if (!SavePreferences(mDisplayPrefs)) SendSaveFailed("preferences", nullptr, "write");
        break;
      }
      case EditorMessageTag::SetLearning: {
        const int v = TextToInt(UpToNul(text));
        if (v == 0) StopLearning();
        else if (v == 1) RestartLearning();
        break;
      }
      case EditorMessageTag::EditorSize: {
        const json j = json::parse(UpToNul(text), nullptr, false, false);
        if (j.is_discarded() || !j.is_object()) break;
        auto xi = j.find("x");
        auto yi = j.find("y");
        int x = 0, y = 0;
        if (xi == j.end() || yi == j.end() || !SizeInt(*xi, x) || !SizeInt(*yi, y)) break;
        // The page may ask for anything; the editor never goes outside its size limits.
        ClampEditorSize(x, y);
        SetScaledEditorSize(x, y);
        break;
      }
      default: break;
    }
  } catch (...) {
  }
  return true;
}
