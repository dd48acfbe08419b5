#pragma once
// Sky-survey tiles: the request of one download slot, the cache names the sky
// scene reads, the three server queries, and the slot downloads that fetch a
// tile into the cache folder and convert it to JPEG. At most three slots run,
// each on a thread of its own below normal priority.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

#include "Download.h"

class CImage;

struct DssTileRequest {
  double rightAscension = 0.0;  // degrees, J2000
  double declination = 0.0;     // degrees, J2000
  char server = 3;
  char imageType = 1;
  char option = 1;
  bool go = true;
  std::string installFolder;  // any length
  bool useProxy = false;
  // Copies taken when the request is filled, so the thread races nothing.
  std::string proxyName;
  std::string host;
};

// Slot flags (1 = free), the shutdown's stop flag and whether the internet
// answered the last connection test of a tile.
extern std::atomic<bool> g_dssThreadFree[3];
extern std::atomic<bool> g_stopDownloadThreads;
extern std::atomic<bool> g_dssInternetAvailable;

// The cache folder ("cache/DSS" of the install folder, its components matched
// without regard to case), resolved once per install folder: it may hold a
// great many tiles, and matching a missing file's name without regard to
// case means reading all of them. The files in it are the program's own and
// are looked up by their exact names (DssCacheFile).
std::string DssCacheFolder(const std::string& installFolder);
// The path of `fileName` (a tile's name with its extension, or a temporary
// file's) in that folder, without looking at the folder.
std::string DssCacheFile(const std::string& installFolder, const std::string& fileName);

// Makes the cache folder again when it has gone while the program runs (a
// tile download checks it before it fetches). When it cannot be made (a
// plain file stands in its place, no right to write there) tiles cannot be
// kept: false, the cache is marked unusable for the rest of the run and the
// reason is left once for TakeDssCacheComplaint.
bool EnsureDssCacheFolder(const std::string& installFolder);
// Set once the cache folder could not be made: no tile is asked for any more.
extern std::atomic<bool> g_dssCacheUnusable;
// Once per run: true, with the reason why tiles cannot be kept.
bool TakeDssCacheComplaint(std::string& reason);
// A tile that could not be written in the cache folder (no space left, a
// quota, a disk error: `error` is the errno of the write) is a fault of our
// own disk, never of the server that sent it: no server or tile is paused
// for it. Tiles are then not fetched at all during a pause of the cache
// that doubles as a bad server's does (SetDssBackoff), so a full disk costs
// one download now and then rather than one a frame; the first tile kept
// after it ends the pause. The slot downloads call it.
void NoteDssCacheWriteFailure(const std::string& installFolder, int error);
// Once per reason and run: true, with the text that says a tile could not
// be written in the cache folder, with the system's words for why.
bool TakeDssCacheWriteProblem(std::string& text);

// "15000-1200-3-1-1": the tile's name in the cache without folder or extension.
std::string DssTileName(double rightAscension, double declination, int server, int imageType, int option);
// The address of a tile on a server of kind 1 to 3 ("" for another kind).
std::string DssTileUrl(const std::string& host, int server, double rightAscension, double declination,
                       int imageType, int option);

// The largest tile picture taken, in pixels. A tile is about 2000 pixels a
// side (the image service is asked for at most 2000 x 2000; a photographic
// survey's one degree at its plates' scale is about 2100); twice that is
// room enough, and a picture that claims more is refused from its header.
constexpr int64_t kMostSurveyTilePixels = int64_t{4096} * 2048;

// Decodes a tile's bytes within that bound and brings the picture to the
// colours a tile is kept in (24-bit colour, else 256 greys); false for bytes
// that are no picture, a damaged or partial one, one over the bound or that
// costs far more than a picture (a JPEG of too many scans), or when `stop`
// is set (between the steps, or during a JPEG decode). The slot downloads decode one tile at a time, so
// they never hold more than one tile's picture together.
bool PrepareSurveyTile(CImage& image, const uint8_t* data, size_t size, bool colour,
                       const std::atomic<bool>* stop = nullptr);

// Host and port of the connection test; tests point it at their own server.
struct ConnectionTestTarget {
  std::string host = "www.minorplanetcenter.net";
  INTERNET_PORT port = 80;
};
void SetDssConnectionTest(const ConnectionTestTarget& target);
// Limits of the tile transfers; tests shorten them.
void SetDssLimits(const InternetLimits& limits);

// Tiles and servers that answer badly (no answer, an error status, a cut
// body, a redirect loop, bytes that are no picture) are not asked again
// before a pause that starts at `first` and doubles with each failure in a
// row, up to `cap`: per tile, and per server for every tile. A good tile
// ends its server's pause. Tests shorten the pauses; 0 turns them off.
void SetDssBackoff(int firstMilliseconds, int capMilliseconds);
// The clock the pauses are measured on; tests pass their own, so that what
// is asked and when does not depend on the machine's speed (nullptr: the
// steady clock).
void SetDssClock(std::chrono::steady_clock::time_point (*now)());
// Once per server and run, after three failures in a row: true, with the
// server's host, so that the user is told once that it answers badly.
bool TakeDssServerComplaint(std::string& host);
// Once per server, reason and run: true, with the text that says why a
// tile's picture was not kept ("A sky-survey tile from <host> was not kept:
// its picture is ...").
bool TakeDssTileRefusal(std::string& text);

// Runs one slot's download on the calling thread: clears the slot's flag at
// its start and sets it on every way out.
void DownloadDssTile(int slot, DssTileRequest request);
// Starts the slot's thread with a copy of the request; false (and the slot
// freed) when the thread cannot start.
bool StartDssTileThread(int slot, const DssTileRequest& request);
// The shutdown: sets the stop flag, then polls the three slots every 100 ms
// up to 30 times and pauses 100 ms more (0.2 to 3.1 s in all). `sleep`
// (milliseconds) stands for the real pause in tests.
bool StopDssTileThreads(void (*sleep)(int milliseconds) = nullptr);
