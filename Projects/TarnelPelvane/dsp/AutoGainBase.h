#pragma once
// Interface of the loudness meters: feed channels, read a loudness in LUFS.

class AutoGainBase
{
public:
  virtual double GetLoudness() { return mLoudness; }
  virtual void Process(double** channels, int n) = 0;
  virtual void Init(unsigned sampleRate) = 0;
  virtual void Reset() = 0;

protected:
  // Owners destroy the concrete meter; deleting through this interface is not supported.
  ~AutoGainBase() = default;

  double mLoudness = -120.0;
};
