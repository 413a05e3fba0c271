#include "HostId.h"

#include <cstring>

namespace fx {
namespace {

struct HostText {
  const char* text;
  HostId id;
};

// Order matters: "wavelab elements" must be tried before "wavelab", and the two generic texts only after
// every application name.
constexpr HostText kHostTexts[] = {
    {"reaper", kHostReaper},
    {"protools", kHostProTools},
    {"cubase", kHostCubase},
    {"nuendo", kHostNuendo},
    {"cakewalk", kHostCakewalk},
    {"vegas", kHostVegas},
    {"fruity", kHostFruity},
    {"samplitude", kHostSamplitude},
    {"live", kHostLive},
    {"tracktion", kHostTracktion},
    {"ntracks", kHostNtracks},
    {"melodyne", kHostMelodyne},
    {"vstmanlib", kHostVstManLib},
    {"aulab", kHostAuLab},
    {"forte", kHostForte},
    {"chainer", kHostChainer},
    {"audition", kHostAudition},
    {"orion", kHostOrion},
    {"bias", kHostBias},
    {"sawstudio", kHostSawStudio},
    {"logic", kHostLogic},
    {"garageband", kHostGarageBand},
    {"digital", kHostDigital},
    {"audiomulch", kHostAudioMulch},
    {"presonus", kHostPreSonus},
    {"vst3plugintesthost", kHostVst3PluginTestHost},
    {"ardour", kHostArdour},
    {"renoise", kHostRenoise},
    {"openmpt", kHostOpenMPT},
    {"wavelab elements", kHostWaveLabElements},
    {"wavelab", kHostWaveLab},
    {"twistedwave", kHostTwistedWave},
    {"bitwig studio", kHostBitwigStudio},
    {"reason", kHostReason},
    {"gwvst", kHostGwVst},
    {"waveform", kHostWaveform},
    {"audacity", kHostAudacity},
    {"acoustica", kHostAcoustica},
    {"plugindoctor", kHostPluginDoctor},
    {"izotope rx", kHostIzotopeRx},
    {"savihost", kHostSaviHost},
    {"blue cat's vst host", kHostBlueCatVstHost},
    {"mixbus", kHostMixbus},
    {"standalone", kHostStandalone},
    {"www", kHostWww},
};

// Plain ASCII folding: the C library's tolower takes an int that must be an unsigned char value, and
// under another locale it may change bytes of UTF-8 sequences; neither must happen to a host's name.
char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

}  // namespace

HostId LookUpHostId(const char* hostName) {
  char lower[256];
  size_t n = 0;
  if (hostName) {
    for (; n < sizeof(lower) - 1 && hostName[n] != '\0'; ++n) lower[n] = FoldAscii(hostName[n]);
  }
  lower[n] = '\0';
  for (const HostText& h : kHostTexts) {
    if (std::strstr(lower, h.text)) return h.id;
  }
  return kHostUnknown;
}

}  // namespace fx
