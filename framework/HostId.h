#pragma once

namespace fx {

// The host application, as found from its name. Code that treats particular hosts differently compares
// against these numbers; they are fixed, since stored behaviour keys on them.
using HostId = int;

enum : int {
  kHostUninit = -1,  // not identified yet
  kHostUnknown = 0,
  kHostReaper = 1,
  kHostProTools = 2,
  kHostCubase = 3,
  kHostNuendo = 4,
  kHostCakewalk = 5,
  kHostVegas = 6,
  kHostFruity = 7,
  kHostSamplitude = 8,
  kHostLive = 9,
  kHostTracktion = 10,
  kHostNtracks = 11,
  kHostMelodyne = 12,
  kHostVstManLib = 13,
  kHostAuLab = 14,
  kHostForte = 15,
  kHostChainer = 16,
  kHostAudition = 17,
  kHostOrion = 18,
  kHostBias = 19,
  kHostSawStudio = 20,
  kHostLogic = 21,
  kHostGarageBand = 22,
  kHostDigital = 23,
  kHostStandalone = 24,
  kHostAudioMulch = 25,
  kHostPreSonus = 26,
  kHostVst3PluginTestHost = 27,
  kHostArdour = 28,
  kHostRenoise = 29,
  kHostOpenMPT = 30,
  kHostWaveLab = 31,
  kHostWaveLabElements = 32,
  kHostTwistedWave = 33,
  kHostBitwigStudio = 34,
  kHostWww = 35,
  kHostReason = 36,
  kHostGwVst = 37,
  kHostWaveform = 38,
  kHostAudacity = 39,
  kHostAcoustica = 40,
  kHostPluginDoctor = 41,
  kHostIzotopeRx = 42,
  kHostSaviHost = 43,
  kHostBlueCatVstHost = 44,
  kHostMixbus = 45,
};

// Classifies a host by its name: the name, lower-cased in the "C" locale's sense (only A to Z change,
// every other byte is kept as it is) and cut to 255 bytes, is searched for fixed texts in a fixed order;
// the first text found decides. kHostUnknown when none matches; a null name counts as empty.
HostId LookUpHostId(const char* hostName);

}  // namespace fx
