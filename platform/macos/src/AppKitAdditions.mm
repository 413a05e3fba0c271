// What GNUstep has but cannot use here, or lacks, for the platform layer's calls: the operating-system
// version query (answering a version tests choose), the app-group container, and the workspace and open
// panel, which need a window server: the workspace records the URLs it is asked to open instead of starting
// a browser, and the open panel is a recording stand-in whose sheet ends as the test says.
#import <AppKit/AppKit.h>

#import "TpMacTesting.h"

// The workspace and open-panel categories deliberately take the place of GNUstep's own methods.
#pragma clang diagnostic ignored "-Wobjc-protocol-method-implementation"

namespace {

NSOperatingSystemVersion gVersion = {14, 0, 0};

NSMutableArray* OpenedURLs() {
  static NSMutableArray* urls = [[NSMutableArray alloc] init];
  return urls;
}

TpOpenPanel* gLastPanel = nil;
NSInteger gNextResponse = 0;
NSArray* gNextURLs = nil;

}  // namespace

extern "C" void TpSetOperatingSystemVersion(long major, long minor, long patch) {
  gVersion.majorVersion = major;
  gVersion.minorVersion = minor;
  gVersion.patchVersion = patch;
}

NSArray* TpOpenedURLs(void) { return [[OpenedURLs() copy] autorelease]; }
void TpClearOpenedURLs(void) { [OpenedURLs() removeAllObjects]; }

@implementation NSProcessInfo (TpOperatingSystemVersion)
- (NSOperatingSystemVersion)operatingSystemVersion {
  return gVersion;
}
- (BOOL)isOperatingSystemAtLeastVersion:(NSOperatingSystemVersion)v {
  if (gVersion.majorVersion != v.majorVersion) return gVersion.majorVersion > v.majorVersion;
  if (gVersion.minorVersion != v.minorVersion) return gVersion.minorVersion > v.minorVersion;
  return gVersion.patchVersion >= v.patchVersion;
}
@end

@implementation NSFileManager (TpApplicationGroups)
- (NSURL*)containerURLForSecurityApplicationGroupIdentifier:(NSString*)groupIdentifier {
  if ([groupIdentifier length] == 0) return nil;
  NSString* path = [[NSHomeDirectory() stringByAppendingPathComponent:@"Library/Group Containers"]
      stringByAppendingPathComponent:groupIdentifier];
  return [NSURL fileURLWithPath:path isDirectory:YES];
}
@end

@implementation NSWorkspace (TpRecording)
- (BOOL)openURL:(NSURL*)url {
  if (!url) return NO;
  [OpenedURLs() addObject:url];
  return YES;
}
@end

@implementation TpOpenPanel
+ (TpOpenPanel*)lastPanel {
  return gLastPanel;
}
+ (void)setNextResponse:(NSInteger)response URLs:(NSArray*)urls {
  gNextResponse = response;
  [urls retain];
  [gNextURLs release];
  gNextURLs = urls;
}
- (void)dealloc {
  [URLs release];
  [super dealloc];
}
- (void)setAllowsMultipleSelection:(BOOL)v {
  allowsMultipleSelection = v;
}
- (void)setCanChooseFiles:(BOOL)v {
  canChooseFiles = v;
}
- (void)setCanChooseDirectories:(BOOL)v {
  canChooseDirectories = v;
}
- (NSArray*)URLs {
  return URLs;
}
- (void)beginSheetModalForWindow:(NSWindow*)window completionHandler:(void (^)(NSInteger))handler {
  sheetShown = YES;
  [gNextURLs retain];
  [URLs release];
  URLs = gNextURLs;
  if (handler) handler(gNextResponse);
}
@end

@implementation NSOpenPanel (TpRecording)
+ (NSOpenPanel*)openPanel {
  TpOpenPanel* panel = [[[TpOpenPanel alloc] init] autorelease];
  [panel retain];
  [gLastPanel release];
  gLastPanel = panel;
  return (NSOpenPanel*)panel;
}
@end
