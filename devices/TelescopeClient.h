#pragma once
// The telescope client over a late-bound driver object: choosing the driver,
// connecting, the property and method calls with their error reports, sync
// and slew. Free functions over process-wide state, user-interface thread
// only. Errors go to the telescope log; nothing here shows a window except
// through the message hook (one readout message).
#include <atomic>
#include <functional>
#include <memory>

#include "Automation.h"
#include "CString.h"

extern IDispatch* g_pTelescopeDriver;
extern bool g_telescopeDriverConnected;
extern CString g_telescopeDriverName;
extern bool g_telescopeCanSync;
extern bool g_telescopeCanSlew;
extern bool g_telescopeCanSlewAsync;
extern bool g_telescopeCanSyncAltAz;
extern bool g_telescopeCanSlewAltAz;
extern bool g_telescopeCanSlewAltAzAsync;
extern bool g_telescopeReportsEquatorial;
// The connected telescope can neither slew nor sync, in either mode: it is
// read and shown, and SlewTelescope and SyncTelescope send it nothing.
extern bool g_telescopeCannotMove;

// Where the client writes (the telescope log; empty: log closed) and how it
// shows its one message box. The view sets both at start-up.
struct TelescopeClientHooks {
  std::function<void(const char* text)> log;
  std::function<void(const char* text)> messageBox;
};
void SetTelescopeClientHooks(TelescopeClientHooks hooks);

// Our per-user store key and value of the chosen driver's ProgID.
extern const char* const kTelescopeDriverKey;
extern const char* const kTelescopeDriverValue;  // "ASCOM Driver ID"

bool InitializeOle();
void ReportTelescopeError(const EXCEPINFO* exception, const char* message, bool disconnect);
// The error whose report dropped the connected driver (empty: none since
// the connection began).
const CString& TelescopeDropReason();
// Whether the connected driver still holds its telescope: false once an
// error report has dropped the driver, or when the driver says it is no
// longer connected or cannot say (that is reported, with disconnection).
bool CheckTelescopeConnection();
int ChooseTelescopeDriver();
// How a connection waits on the driver's server (the class found, the
// object made, Connected put: seconds, for a server far away or silent).
// `run` runs that job to its end, e.g. on a worker while the window goes
// on; `cancel`, set meanwhile, gives the attempt up (nothing is reported
// then). Without `run` the job runs on the calling thread.
struct TelescopeConnectWait {
  std::function<void(const std::function<void()>& job)> run;
  std::shared_ptr<std::atomic<bool>> cancel;
};
short ConnectTelescope(const TelescopeConnectWait& wait = {});
// Why the last connection failed, in the words of the report that failed it
// (empty after a success or a cancel).
const CString& TelescopeConnectFailure();
// What the last connection found the telescope cannot do (it can neither
// slew nor sync, in either mode or in RA/Dec), to be said once it is
// connected (empty: nothing missing).
const CString& TelescopeConnectNotice();
// Why the last slew was refused by the driver, which stays connected, in
// the words of its report (empty: the slew went out).
const CString& TelescopeSlewFailure();
// A driver may answer a slew after it has gone out (an INDI device: the
// state of its coordinates, its messages): whether the last slew waits for
// that answer, and the next answer given since (each once, the oldest
// first): a refusal is logged and its words kept in TelescopeSlewFailure.
// Asked from the window's thread; nothing here waits.
bool TelescopeSlewAnswerAwaited();
enum class TelescopeSlewAnswer { None, Accepted, Refused };
TelescopeSlewAnswer TakeTelescopeSlewAnswer();
void DisconnectTelescope();

void PutDriverBoolProperty(const char* name, bool value);
bool GetDriverBoolProperty(const char* name);
void PutDriverDoubleProperty(const char* name, double value);
double GetDriverDoubleProperty(const char* name);

CString GetTelescopeName();
void AbortTelescopeSlew();
void SetTelescopeTracking(bool on);
// Coordinates: right ascension in hours or azimuth in degrees, then
// declination or altitude in degrees. 0, or -1 on failure.
short SyncTelescope(double first, double second);
short SlewTelescope(double first, double second);

bool GetCanSync();
bool GetCanSlew();
bool GetCanSlewAsync();
bool GetCanSyncAltAz();
bool GetCanSlewAltAz();
bool GetCanSlewAltAzAsync();
bool GetCanSetTracking();
double GetTelescopeRightAscension();
double GetTelescopeDeclination();
double GetTelescopeAzimuth();
void PutSiteLatitude(double degrees);
void PutSiteLongitude(double degrees);
void PutSiteElevation(double metres);
