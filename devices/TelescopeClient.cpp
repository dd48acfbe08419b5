/*
 * Drives a telescope through a late-bound dispatch driver. ChooseTelescopeDriver stores the chosen
 * driver id in the registry. ConnectTelescope reads that id, creates and connects the driver
 * (possibly on a worker), probes its capabilities into the g_telescope* flags and picks RA/Dec or
 * Alt/Az driving. Sync, slew and property calls then go through Call, which records escaped faults
 * in g_escapedCode for the guarded callers to test and reset. Any report made with disconnect may
 * drop the driver, so each step after a call that can report checks g_pTelescopeDriver again.
 */
#include "TelescopeClient.h"
#include <algorithm>

#include "NumberFormat.h"
#include "Registry.h"

// The driver object held by this client: released by DisconnectTelescope, or by ConnectTelescope
// before a new one is stored.
IDispatch* g_pTelescopeDriver = nullptr;
bool g_telescopeDriverConnected = false;
CString g_telescopeDriverName;
bool g_telescopeCanSync = false;
bool g_telescopeCanSlew = false;
bool g_telescopeCanSlewAsync = false;
bool g_telescopeCanSyncAltAz = false;
bool g_telescopeCanSlewAltAz = false;
bool g_telescopeCanSlewAltAzAsync = false;
// Chooses between the RA/Dec method names (SyncToCoordinates, SlewToCoordinates*) and the Alt/Az
// ones in Sync and Slew.
bool g_telescopeReportsEquatorial = false;
// When set, SyncTelescope and SlewTelescope return 0 without calling the driver.
bool g_telescopeCannotMove = false;

const char* const kTelescopeDriverKey = "Software\\Nuvarine2\\Telescope";
const char* const kTelescopeDriverValue = "ASCOM Driver ID";

namespace {

// The log and message box callbacks; either may be empty, and each use checks it first.
TelescopeClientHooks g_hooks;
// Set only by a report with disconnect while a connected driver is held.
CString g_dropReason;
CString g_connectFailure;
CString g_connectNotice;
CString g_slewFailure;
// True after a slew the driver accepted when the driver has a SlewAnswer member; cleared at the
// start of every slew.
bool g_slewAnswerAwaited = false;
CString g_lastReport;

// What a report logs: the driver's own words when it gave some, else the message.
std::string ReportLine(const EXCEPINFO* exception, const char* message) {
  return exception && (!exception->bstrSource.empty() || !exception->bstrDescription.empty())
             ? exception->bstrSource + exception->bstrDescription
             : std::string(message ? message : "");
}
// The code of a fault that escaped the last driver call (0: none). Only the
// calls that guard against escaping faults look at it.
HRESULT g_escapedCode = 0;

void Log(const std::string& text) {
  if (g_hooks.log) g_hooks.log(text.c_str());
}

// Missing: no object, or the name did not resolve; Failed: Invoke failed; Escaped: Invoke returned
// AUTOMATION_E_ESCAPED.
enum class CallResult { Ok, Missing, Failed, Escaped };

// One late-bound call: resolve the name anew, then invoke. Touches no
// state of the client: it may run on a worker.
CallResult CallObject(IDispatch* object, const char* name, WORD flags, std::vector<VARIANT> args, VARIANT* result,
                      EXCEPINFO& exception) {
  DISPID id = 0;
  if (!object || FAILED(object->GetIDsOfNames(name, &id))) return CallResult::Missing;
  DISPPARAMS params;
  // Dispatch takes its arguments last first: for (first, second), rgvarg[0] is second. `args` is a
  // copy, so the caller's order is untouched.
  std::reverse(args.begin(), args.end());  // the last argument first
  DISPID named = DISPID_PROPERTYPUT;
  params.rgvarg = args.empty() ? nullptr : args.data();
  params.cArgs = static_cast<UINT>(args.size());
  // A property put passes its single value as the argument named DISPID_PROPERTYPUT.
  if (flags == DISPATCH_PROPERTYPUT) {
    params.rgdispidNamedArgs = &named;
    params.cNamedArgs = 1;
  }
  VARIANT ignored;
  const HRESULT hr = object->Invoke(id, flags, &params, result ? result : &ignored, &exception);
  if (hr == AUTOMATION_E_ESCAPED) {
    // An escaped fault with no code gets E_FAIL, so the nonzero tests on g_escapedCode still see
    // it.
    if (!exception.scode) exception.scode = E_FAIL;
    return CallResult::Escaped;
  }
  return FAILED(hr) ? CallResult::Failed : CallResult::Ok;
}

// The same, keeping the code of an escaped fault for the guarded callers.
CallResult Call(IDispatch* object, const char* name, WORD flags, std::vector<VARIANT> args, VARIANT* result,
                EXCEPINFO& exception) {
  const CallResult r = CallObject(object, name, flags, std::move(args), result, exception);
  // Only an escape overwrites the code; a sequence of calls must start from 0, as ConnectTelescope
  // does.
  if (r == CallResult::Escaped) g_escapedCode = exception.scode;
  return r;
}

std::string Missing(const char* name) {
  return FormatC("The selected telescope driver is missing the %s property.", name);
}

// The generic property routines: a missing member reports with
// disconnection; a failed call reports unless the driver says the member
// is not implemented. An escaped fault is left to the guarded caller.
void PutProperty(const char* name, VARIANT value) {
  EXCEPINFO exception;
  switch (Call(g_pTelescopeDriver, name, DISPATCH_PROPERTYPUT, {std::move(value)}, nullptr, exception)) {
    case CallResult::Missing:
      ReportTelescopeError(nullptr, Missing(name).c_str(), true);
      break;
    case CallResult::Failed:
      if (exception.scode != SCODE_NOT_IMPLEMENTED)
        ReportTelescopeError(&exception, FormatC("Internal error writing to the %s property.", name).c_str(), true);
      break;
    default:
      break;
  }
}

// True only on Ok; the callers below fall back to false or 0.0 otherwise.
bool GetProperty(const char* name, VARIANT& value) {
  EXCEPINFO exception;
  switch (Call(g_pTelescopeDriver, name, DISPATCH_PROPERTYGET, {}, &value, exception)) {
    case CallResult::Ok:
      return true;
    case CallResult::Missing:
      ReportTelescopeError(nullptr, Missing(name).c_str(), true);
      return false;
    case CallResult::Failed:
      if (exception.scode != SCODE_NOT_IMPLEMENTED)
        ReportTelescopeError(&exception, FormatC("Internal error reading from the %s property.", name).c_str(), true);
      return false;
    case CallResult::Escaped:
      return false;
  }
  return false;
}

// `openResult` lets the caller tell a missing key (never configured) from a key whose value could
// not be read.
bool ReadStoredDriverId(std::string& progId, LONG& openResult) {
  CRegKey key;
  openResult = key.Open(HKEY_CURRENT_USER, kTelescopeDriverKey);
  if (openResult != ERROR_SUCCESS) return false;
  char buffer[256] = {};
  unsigned long chars = sizeof buffer;
  if (key.QueryStringValue(kTelescopeDriverValue, buffer, &chars) != ERROR_SUCCESS) return false;
  progId = buffer;
  return true;
}

}  // namespace

void SetTelescopeClientHooks(TelescopeClientHooks hooks) { g_hooks = std::move(hooks); }

bool InitializeOle() { return true; }

// The drop reason is kept before DisconnectTelescope, which acts only while the connected flag is
// set.
void ReportTelescopeError(const EXCEPINFO* exception, const char* message, bool disconnect) {
  const std::string line = ReportLine(exception, message);
  g_lastReport = line;
  Log(line + "\r\n");
  if (disconnect && g_pTelescopeDriver && g_telescopeDriverConnected) g_dropReason = line;
  if (disconnect) DisconnectTelescope();
}

const CString& TelescopeDropReason() { return g_dropReason; }

const CString& TelescopeConnectFailure() { return g_connectFailure; }

const CString& TelescopeConnectNotice() { return g_connectNotice; }

const CString& TelescopeSlewFailure() { return g_slewFailure; }

bool TelescopeSlewAnswerAwaited() { return g_slewAnswerAwaited; }

// Uses CallObject, so a fault here leaves g_escapedCode as it is. A true boolean is an acceptance;
// a string is the refusal's words, logged and kept without disconnecting; anything else gives
// None.
TelescopeSlewAnswer TakeTelescopeSlewAnswer() {
  if (!g_pTelescopeDriver || !g_telescopeDriverConnected) return TelescopeSlewAnswer::None;
  VARIANT answer;
  EXCEPINFO exception;
  // A driver without the member answers every slew as it goes out.
  if (CallObject(g_pTelescopeDriver, "SlewAnswer", DISPATCH_PROPERTYGET, {}, &answer, exception) != CallResult::Ok)
    return TelescopeSlewAnswer::None;
  if (answer.vt == VT_BOOL && answer.boolVal == VARIANT_TRUE) return TelescopeSlewAnswer::Accepted;
  if (answer.vt != VT_BSTR) return TelescopeSlewAnswer::None;
  // The refusal text goes in as the description, so ReportLine logs the driver's words rather than
  // the message.
  EXCEPINFO refusal;
  refusal.scode = E_FAIL;
  refusal.bstrDescription = answer.bstrVal;
  g_slewFailure = ReportLine(&refusal, "Slew to object failed internally.");
  ReportTelescopeError(&refusal, "Slew to object failed internally.", false);
  return TelescopeSlewAnswer::Refused;
}

// True only when Connected reads true, or when the driver reports it as not implemented; every
// other outcome reports with disconnect.
bool CheckTelescopeConnection() {
  if (!g_pTelescopeDriver || !g_telescopeDriverConnected) return false;
  VARIANT value;
  EXCEPINFO exception;
  switch (Call(g_pTelescopeDriver, "Connected", DISPATCH_PROPERTYGET, {}, &value, exception)) {
    case CallResult::Ok:
      if (value.boolVal == VARIANT_TRUE) return true;
      ReportTelescopeError(nullptr, "The telescope driver is no longer connected to the telescope.", true);
      return false;
    case CallResult::Missing:
      ReportTelescopeError(nullptr, Missing("Connected").c_str(), true);
      return false;
    case CallResult::Failed:
      // A driver that cannot tell is taken as still connected.
      if (exception.scode == SCODE_NOT_IMPLEMENTED) return true;
      ReportTelescopeError(&exception, "Internal error reading from the Connected property.", true);
      return false;
    case CallResult::Escaped:
      // The escape is handled here, so its code is cleared for later calls.
      g_escapedCode = 0;
      ReportTelescopeError(nullptr, "Internal error reading from the Connected property.", true);
      return false;
  }
  return false;
}

// Returns -1 only when Choose escapes; every other outcome returns 0, including a cancel and the
// reported failures.
int ChooseTelescopeDriver() {
  CLSID clsid;
  if (FAILED(CLSIDFromProgID("DriverHelper.Chooser", &clsid))) {
    ReportTelescopeError(nullptr, "Failed to find the ASCOM Scope Chooser component. Is it installed?", true);
    return 0;
  }
  IDispatch* chooser = nullptr;
  const HRESULT created = CoCreateInstance(clsid, &chooser);
  if (FAILED(created)) {
    ReportTelescopeError(nullptr, "Failed to create an instance of the ASCOM Scope Chooser. Is it installed?", true);
    return 0;
  }
  if (!chooser) {
    ReportTelescopeError(nullptr, "pChsrDsp error.", true);
    return 0;
  }
  DISPID id = 0;
  if (FAILED(chooser->GetIDsOfNames("Choose", &id))) {
    chooser->Release();
    ReportTelescopeError(nullptr, "The ASCOM Scope Chooser is missing the Choose method.", true);
    return 0;
  }
  std::string previous;
  LONG opened = 0;
  if (!ReadStoredDriverId(previous, opened)) previous.clear();
  // Keeps the id within 255 characters, which with its terminator fits the 256-character buffer
  // ReadStoredDriverId reads into.
  if (previous.size() > 255) previous.resize(255);

  VARIANT argument = VARIANT::String(previous), result;
  DISPPARAMS params;
  params.rgvarg = &argument;
  params.cArgs = 1;
  EXCEPINFO exception;
  const HRESULT hr = chooser->Invoke(id, DISPATCH_METHOD, &params, &result, &exception);
  if (hr == AUTOMATION_E_ESCAPED) {
    chooser->Release();
    return -1;
  }
  if (FAILED(hr)) {
    chooser->Release();
    ReportTelescopeError(&exception, "The Choose() method failed internally.", true);
    return 0;
  }
  if (result.vt != VT_BSTR) {
    chooser->Release();
    ReportTelescopeError(nullptr, "The Chooser returned something other than a string.", true);
    return 0;
  }
  chooser->Release();
  // An empty string leaves the stored driver id as it was.
  if (result.bstrVal.empty()) return 0;  // cancelled: nothing stored
  CRegKey key;
  if (key.Create(HKEY_CURRENT_USER, kTelescopeDriverKey) != ERROR_SUCCESS) {
    ReportTelescopeError(nullptr, "Failed to create or open the plug-in's registry area.", true);
    return 0;
  }
  std::string chosen = result.bstrVal;
  if (chosen.size() > 255) chosen.resize(255);
  if (key.SetStringValue(kTelescopeDriverValue, chosen.c_str()) != ERROR_SUCCESS)
    ReportTelescopeError(nullptr, "Failed to store the driver name into the registry.", true);
  return 0;
}

// Returns 0 once connected and -1 on any failure or cancel. The reset below clears the previous
// attempt's messages and flags before anything can fail.
short ConnectTelescope(const TelescopeConnectWait& wait) {
  g_telescopeDriverConnected = false;
  g_escapedCode = 0;
  g_dropReason.Empty();
  g_connectFailure.Empty();
  g_connectNotice.Empty();
  g_slewFailure.Empty();
  g_telescopeCannotMove = false;
  // A failure is logged, and its words kept for the command to say.
  auto fail = [](const std::string& message, const EXCEPINFO* exception = nullptr) -> short {
    g_connectFailure = ReportLine(exception, message.c_str());
    ReportTelescopeError(exception, message.c_str(), true);
    return -1;
  };
  std::string progId;
  LONG opened = 0;
  // Exactly as ReadStoredDriverId reports: an unopened key means not configured, an opened key
  // with no readable value a registry failure.
  if (!ReadStoredDriverId(progId, opened))
    return fail(opened != ERROR_SUCCESS ? "You have not yet configured your telescope type and settings."
                                        : "Failed to read the driver ID from the registry.");

  // What waits on the driver's server: finding the class, making the object
  // and connecting it. It touches nothing of the client, so it may run on a
  // worker; its outcome is reported here.
  enum class Stage { NoClass, NotCreated, Created, Cancelled };
  struct Reach {
    Stage stage = Stage::NoClass;
    HRESULT created = S_OK;
    std::string reason;
    IDispatch* object = nullptr;
    CallResult connected = CallResult::Ok;
    EXCEPINFO exception;
  } reach;
  CreateLimits limits;
  limits.cancel = wait.cancel;
  // The job captures locals by reference, so wait.run must have run it to its end before
  // returning.
  auto job = [&reach, &limits, &progId] {
    CLSID clsid;
    // `stage` stays NoClass, which is reported below as a driver not found.
    if (FAILED(CLSIDFromProgID(progId, &clsid))) return;
    reach.created = CoCreateInstanceWithin(clsid, limits, &reach.object, &reach.reason);
    if (FAILED(reach.created) || !reach.object) {
      if (reach.object) reach.object->Release();
      reach.object = nullptr;
      // E_ABORT from the creation means the wait's cancel fired.
      reach.stage = reach.created == E_ABORT ? Stage::Cancelled : Stage::NotCreated;
      return;
    }
    // Through CallObject, so any escaped code stays in reach.exception and the worker touches no
    // shared state.
    reach.connected =
        CallObject(reach.object, "Connected", DISPATCH_PROPERTYPUT, {VARIANT::Bool(true)}, nullptr, reach.exception);
    reach.stage = Stage::Created;
    if (limits.Cancelled()) {
      // Let go where the waiting is done.
      reach.object->Release();
      reach.object = nullptr;
      reach.stage = Stage::Cancelled;
    }
  };
  if (wait.run) wait.run(job);
  else job();

  // Checked again because a cancel can arrive after the job's own check; an object made by then is
  // released unused.
  if (reach.stage == Stage::Cancelled || limits.Cancelled()) {
    // Given up by the person: nothing to report.
    if (reach.object) reach.object->Release();
    return -1;
  }
  if (reach.stage == Stage::NoClass) return fail(FormatC("Failed to find scope driver %s.", progId.c_str()));
  // Reached only once the class was found, so a class not found leaves an earlier driver in place.
  if (g_pTelescopeDriver) {  // a driver left by an earlier attempt
    g_pTelescopeDriver->Release();
    g_pTelescopeDriver = nullptr;
  }
  if (reach.stage == Stage::NotCreated) {
    // A class whose server does not offer it is one not found.
    const char* format = reach.created == REGDB_E_CLASSNOTREG ? "Failed to find scope driver %s."
                                                              : "Failed to create an instance of the scope driver %s.";
    std::string message = FormatC(format, progId.c_str());
    if (!reach.reason.empty()) message += "\r\n" + reach.reason;
    return fail(message);
  }
  // The driver is stored before the Connected result is checked, so a failure below reports with
  // this driver held.
  g_pTelescopeDriver = reach.object;
  switch (reach.connected) {
    case CallResult::Ok:
      break;
    case CallResult::Missing:
      return fail("The ASCOM scope driver is missing the Connected property.");
    case CallResult::Failed:
      return fail("the Connect failed internally.", &reach.exception);
    case CallResult::Escaped:
      return fail("Erreur inconnue !");
  }

  g_telescopeDriverName = GetTelescopeName();
  g_telescopeCanSync = GetCanSync();
  g_telescopeCanSlew = GetCanSlew();
  g_telescopeCanSlewAsync = GetCanSlewAsync();
  g_telescopeCanSyncAltAz = GetCanSyncAltAz();
  g_telescopeCanSlewAltAz = GetCanSlewAltAz();
  g_telescopeCanSlewAltAzAsync = GetCanSlewAltAzAsync();
  // The seven reads each leave an escape's code behind; only the last one survives, and it is
  // tested once here.
  if (g_escapedCode != 0) return fail("Erreur inconnue !");

  // Mode test: a driver that cannot give right ascension works in azimuth
  // and altitude.
  g_telescopeReportsEquatorial = false;
  // Read only for the escape it may leave; the value is dropped. Not implemented means Alt/Az
  // driving, any other escape fails the connection.
  GetTelescopeRightAscension();
  if (g_escapedCode == 0) {
    g_telescopeReportsEquatorial = true;
  } else if (g_escapedCode != SCODE_NOT_IMPLEMENTED) {
    return fail("Some real error, has been alerted.");
  }
  g_escapedCode = 0;
  // Kept before the downgrade below, for the notice that tells such a mount it will be driven in
  // Alt/Az.
  const bool readsEquatorial = g_telescopeReportsEquatorial;
  if (!g_telescopeCanSync && !g_telescopeCanSlew && !g_telescopeCanSlewAsync) g_telescopeReportsEquatorial = false;
  if (!g_telescopeReportsEquatorial) {
    GetTelescopeAzimuth();
    if (g_escapedCode != 0) {
      const char* text = "The selected telescope does not support either RA/Dec or Alt/Az readout. Cannot continue.";
      // The box is shown only for a not-implemented azimuth; any other escape just fails.
      if (g_escapedCode == SCODE_NOT_IMPLEMENTED && g_hooks.messageBox) g_hooks.messageBox(text);
      g_escapedCode = 0;
      return fail(text);
    }
  }
  // A report on the way may have dropped the driver: not connected then,
  // for the reason it logged.
  if (!g_pTelescopeDriver) {
    g_connectFailure = g_lastReport;
    return -1;
  }
  // What the mount cannot do, now that it has said all it can: said once,
  // with the connection, rather than found out one failed Goto at a time.
  if (!g_telescopeCanSync && !g_telescopeCanSlew && !g_telescopeCanSlewAsync) {
    if (!g_telescopeCanSyncAltAz && !g_telescopeCanSlewAltAz && !g_telescopeCanSlewAltAzAsync) {
      // Shown and followed, never commanded: a slew or a sync could only
      // fail, and the tracking put before it would stop a mount that tracks.
      g_telescopeCannotMove = true;
      g_connectNotice = "The selected telescope can neither slew nor sync: Nuvarine shows where it points, but cannot "
                        "move it.";
    } else if (readsEquatorial) {
      g_connectNotice = "The selected telescope can neither slew nor sync in RA/Dec: it will be driven in Alt/Az.";
    }
  }
  // Set last, so every report made during the connection ran while the flag was false.
  g_telescopeDriverConnected = true;
  return 0;
}

// Does nothing unless connected; the capability flags keep their values.
void DisconnectTelescope() {
  if (!g_telescopeDriverConnected) return;
  if (g_pTelescopeDriver) g_pTelescopeDriver->Release();
  g_pTelescopeDriver = nullptr;
  g_telescopeDriverName.Empty();
  g_telescopeDriverConnected = false;
}

// The boolean is sent as a byte variant holding 1 or 0.
void PutDriverBoolProperty(const char* name, bool value) { PutProperty(name, VARIANT::Byte(value ? 1 : 0)); }

bool GetDriverBoolProperty(const char* name) {
  VARIANT value;
  // A failed read gives false, the same as a driver that answered false.
  return GetProperty(name, value) && value.boolVal == VARIANT_TRUE;
}

void PutDriverDoubleProperty(const char* name, double value) { PutProperty(name, VARIANT::Double(value)); }

double GetDriverDoubleProperty(const char* name) {
  VARIANT value;
  // A failed read gives 0.0.
  return GetProperty(name, value) ? value.dblVal : 0.0;
}

// Unlike GetProperty, a failure is reported even when the driver says Name is not implemented; any
// failure returns an empty name.
CString GetTelescopeName() {
  VARIANT value;
  EXCEPINFO exception;
  switch (Call(g_pTelescopeDriver, "Name", DISPATCH_PROPERTYGET, {}, &value, exception)) {
    case CallResult::Ok:
      return CString(value.bstrVal);
    case CallResult::Missing:
      ReportTelescopeError(nullptr, "The ASCOM scope driver is missing the Name property.", true);
      break;
    case CallResult::Failed:
      ReportTelescopeError(&exception, "Internal error getting Name property.", true);
      break;
    case CallResult::Escaped:
      break;
  }
  return CString();
}

// Needs only a held driver, not the connected flag.
void AbortTelescopeSlew() {
  if (!g_pTelescopeDriver) return;
  EXCEPINFO exception;
  switch (Call(g_pTelescopeDriver, "AbortSlew", DISPATCH_METHOD, {}, nullptr, exception)) {
    case CallResult::Missing:
      ReportTelescopeError(nullptr, "The ASCOM scope driver is missing the AbortSlew property.", true);
      break;
    case CallResult::Failed:
      ReportTelescopeError(&exception, "AbortSlew failed internally.", true);
      break;
    default:
      break;
  }
}

// CanSetTracking is asked afresh on each call; the put is skipped when the driver says no or the
// read fails.
void SetTelescopeTracking(bool on) {
  if (GetCanSetTracking()) PutDriverBoolProperty("Tracking", on);
}

// Returns -1 without a connected driver or on an escaped fault, 0 otherwise, including a mount
// that cannot move and reported failures.
short SyncTelescope(double first, double second) {
  if (!g_pTelescopeDriver || !g_telescopeDriverConnected) return -1;
  if (g_telescopeCannotMove) return 0;
  const char* method = g_telescopeReportsEquatorial ? "SyncToCoordinates" : "SyncToAltAz";
  // Tracking is turned on for RA/Dec and off for Alt/Az before the sync.
  SetTelescopeTracking(g_telescopeReportsEquatorial);
  EXCEPINFO exception;
  switch (Call(g_pTelescopeDriver, method, DISPATCH_METHOD, {VARIANT::Double(first), VARIANT::Double(second)},
               nullptr, exception)) {
    case CallResult::Missing:
      ReportTelescopeError(nullptr, "The ASCOM scope driver is missing the SyncToCoordinates method.", true);
      break;
    case CallResult::Failed:
      ReportTelescopeError(&exception, "Sync to coordinates failed internally.", true);
      break;
    case CallResult::Escaped:
      g_escapedCode = 0;
      return -1;
    case CallResult::Ok:
      break;
  }
  return 0;
}

// No driver gives 0, a driver not connected gives -1. The failure text and awaited flag are
// cleared before the cannot-move return, so nothing from an earlier slew lingers.
short SlewTelescope(double first, double second) {
  if (!g_pTelescopeDriver) return 0;
  if (!g_telescopeDriverConnected) return -1;
  g_slewFailure.Empty();
  g_slewAnswerAwaited = false;
  if (g_telescopeCannotMove) return 0;
  const char* method = g_telescopeReportsEquatorial
                           ? (g_telescopeCanSlewAsync ? "SlewToCoordinatesAsync" : "SlewToCoordinates")
                           : (g_telescopeCanSlewAltAzAsync ? "SlewToAltAzAsync" : "SlewToAltAz");
  SetTelescopeTracking(g_telescopeReportsEquatorial);
  // The tracking put may have reported and dropped the driver.
  if (!g_pTelescopeDriver) return 0;
  // The first coordinate is logged times 15, as hours to degrees: 2.5 is written as 37.500.
  Log(FormatC("AD=%3.3f\xB0  Dec=%3.3f\xB0", first * 15.0, second) + "\r\n");
  EXCEPINFO exception;
  switch (Call(g_pTelescopeDriver, method, DISPATCH_METHOD, {VARIANT::Double(first), VARIANT::Double(second)},
               nullptr, exception)) {
    case CallResult::Missing:
      ReportTelescopeError(nullptr, FormatC("The ASCOM scope driver is missing the %s method.", method).c_str(), true);
      break;
    case CallResult::Failed:
      g_slewFailure = ReportLine(&exception, "Slew to object failed internally.");
      // Reported without disconnect, so the driver stays connected and the words stay in
      // g_slewFailure.
      ReportTelescopeError(&exception, "Slew to object failed internally.", false);
      break;
    case CallResult::Escaped:
      g_escapedCode = 0;
      return -1;
    case CallResult::Ok: {
      DISPID id = 0;
      // An answer is awaited only from a driver that has a SlewAnswer member, which
      // TakeTelescopeSlewAnswer then reads.
      g_slewAnswerAwaited = SUCCEEDED(g_pTelescopeDriver->GetIDsOfNames("SlewAnswer", &id));
      break;
    }
  }
  return 0;
}

// Each getter reads the driver afresh; a failed read gives false.
bool GetCanSync() { return GetDriverBoolProperty("CanSync"); }
bool GetCanSlew() { return GetDriverBoolProperty("CanSlew"); }
bool GetCanSlewAsync() { return GetDriverBoolProperty("CanSlewAsync"); }
bool GetCanSyncAltAz() { return GetDriverBoolProperty("CanSyncAltAz"); }
bool GetCanSlewAltAz() { return GetDriverBoolProperty("CanSlewAltAz"); }
bool GetCanSlewAltAzAsync() { return GetDriverBoolProperty("CanSlewAltAzAsync"); }
bool GetCanSetTracking() { return GetDriverBoolProperty("CanSetTracking"); }
// A failed read gives 0.0, and an escape leaves its code in g_escapedCode.
double GetTelescopeRightAscension() { return GetDriverDoubleProperty("RightAscension"); }
double GetTelescopeDeclination() { return GetDriverDoubleProperty("Declination"); }
double GetTelescopeAzimuth() { return GetDriverDoubleProperty("Azimuth"); }
void PutSiteLatitude(double degrees) { PutDriverDoubleProperty("SiteLatitude", degrees); }
void PutSiteLongitude(double degrees) { PutDriverDoubleProperty("SiteLongitude", degrees); }
void PutSiteElevation(double metres) { PutDriverDoubleProperty("SiteElevation", metres); }
