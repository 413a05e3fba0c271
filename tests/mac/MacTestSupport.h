#pragma once

#import <Foundation/Foundation.h>
#include <gtest/gtest.h>

#include <string>

#import "TpMacTesting.h"

namespace fx::testing {

// Each test runs inside its own autorelease pool, and leaves no timer of the stand-in run loop behind
// (a page load or script answer still pending would outlive the objects the test made).
class MacTest : public ::testing::Test {
 protected:
  void SetUp() override { mPool = [[NSAutoreleasePool alloc] init]; }
  void TearDown() override {
    TpRunLoopRun(5.0);
    [mPool drain];
  }
  static void RunFor(double seconds) { TpRunLoopRun(seconds); }

 private:
  NSAutoreleasePool* mPool = nil;
};

inline std::string Text(NSString* s) { return s ? std::string([s UTF8String]) : std::string("<nil>"); }

inline NSString* NS(const std::string& s) { return [NSString stringWithUTF8String:s.c_str()]; }

// A fresh folder under the system's temporary folder.
inline std::string MakeTempFolder() {
  char pattern[] = "/tmp/tp-mac-XXXXXX";
  const char* made = mkdtemp(pattern);
  return made ? made : "/tmp";
}

}  // namespace fx::testing
