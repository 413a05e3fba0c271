// GNUstep's Foundation with the few declarations it lacks that the platform layer uses: the CoreGraphics
// geometry names, the operating-system version query and the app-group container. Everything else comes
// from GNUstep unchanged.
#pragma once

#include_next <Foundation/Foundation.h>

typedef NSRect CGRect;
typedef NSPoint CGPoint;
typedef NSSize CGSize;
static inline CGRect CGRectMake(CGFloat x, CGFloat y, CGFloat w, CGFloat h) { return NSMakeRect(x, y, w, h); }

typedef struct {
  NSInteger majorVersion;
  NSInteger minorVersion;
  NSInteger patchVersion;
} NSOperatingSystemVersion;

@interface NSProcessInfo (TpOperatingSystemVersion)
- (NSOperatingSystemVersion)operatingSystemVersion;
- (BOOL)isOperatingSystemAtLeastVersion:(NSOperatingSystemVersion)version;
@end

@interface NSFileManager (TpApplicationGroups)
- (NSURL*)containerURLForSecurityApplicationGroupIdentifier:(NSString*)groupIdentifier;
@end
