#pragma once

// Polyphase half-band filters built from two lanes of first-order all-pass sections: the up stage doubles
// the sample rate, the down stage halves it. Coefficients c0, c2, c4, ... go to lane 0 and c1, c3, ... to
// lane 1.

class HalfBandStage {
 public:
  static constexpr int kMaxSectionsPerLane = 6;

  HalfBandStage(const double* coeffs, int count);

  // Clears x' and y' of every section; the coefficients stay.
  void Clear();
  // Clears the states when any of them is no longer finite or beyond the state limit (tp_dsp::kStateLimit):
  // admitted input never drives an all-pass section there.
  void ClearIfOutOfRange();

  int CoefficientCount() const { return mCount; }

 protected:
  struct Lane {
    double c[kMaxSectionsPerLane] = {};
    double x1[kMaxSectionsPerLane] = {};
    double y1[kMaxSectionsPerLane] = {};
    int n = 0;
  };

  Lane mLane0;
  Lane mLane1;
  int mCount = 0;
};

class HalfBandUpStage : public HalfBandStage {
 public:
  using HalfBandStage::HalfBandStage;
  // n input samples give 2n output samples; n below 1 processes nothing.
  void ProcessBlock(double* out, const double* in, int n);
  // Two stages of the same table (two channels) in one pass, each channel a lane of one vector: the same
  // operations per channel as ProcessBlock, so the same bits. Stages of different tables run one by one.
  static void ProcessPair(HalfBandUpStage& a, double* outA, const double* inA, HalfBandUpStage& b, double* outB,
                          const double* inB, int n);
};

class HalfBandDownStage : public HalfBandStage {
 public:
  using HalfBandStage::HalfBandStage;
  // 2n input samples give n output samples; n below 1 processes nothing. out may equal in.
  void ProcessBlock(double* out, const double* in, int n);
  // As HalfBandUpStage::ProcessPair.
  static void ProcessPair(HalfBandDownStage& a, double* outA, const double* inA, HalfBandDownStage& b,
                          double* outB, const double* inB, int n);
};

// The coefficient tables of the four rate steps (host to 2x, 2x to 4x, 4x to 8x, 8x to 16x).
struct HalfBandCoefficients {
  static const double k12[12];
  static const double k4[4];
  static const double k3[3];
  static const double k2[2];
};
