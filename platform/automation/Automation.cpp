/*
 * Keeps one process-wide list of class providers, guarded by a single mutex, and resolves ProgIDs
 * against it. CLSIDFromProgID checks that some provider claims the ProgID and stores it in the
 * CLSID. Both create functions then search for the provider again and hand creation to it outside
 * the lock, so a slow create never blocks registration.
 */
#include "Automation.h"

#include <algorithm>
#include <mutex>

namespace {

std::mutex g_providersMutex;
std::vector<std::shared_ptr<IDriverClassProvider>>& Providers() {
  static std::vector<std::shared_ptr<IDriverClassProvider>> providers;
  return providers;
}

std::shared_ptr<IDriverClassProvider> FindProvider(const std::string& progId) {
  std::lock_guard<std::mutex> lock(g_providersMutex);
  auto& providers = Providers();
  // Searched newest first, so the provider registered last for a ProgID wins.
  for (auto it = providers.rbegin(); it != providers.rend(); ++it)
    if ((*it)->HasClass(progId)) return *it;
  return nullptr;
}

}  // namespace

void RegisterDriverClassProvider(std::shared_ptr<IDriverClassProvider> provider) {
  std::lock_guard<std::mutex> lock(g_providersMutex);
  Providers().push_back(std::move(provider));
}

void UnregisterDriverClassProvider(const std::shared_ptr<IDriverClassProvider>& provider) {
  std::lock_guard<std::mutex> lock(g_providersMutex);
  auto& providers = Providers();
  // Removes every entry holding the same pointer, so a provider registered twice leaves
  // completely.
  providers.erase(std::remove(providers.begin(), providers.end(), provider), providers.end());
}

HRESULT CLSIDFromProgID(const std::string& progId, CLSID* clsid) {
  if (!clsid || progId.empty()) return CO_E_CLASSSTRING;
  if (!FindProvider(progId)) return CO_E_CLASSSTRING;
  clsid->progId = progId;
  return S_OK;
}

HRESULT CoCreateInstance(const CLSID& clsid, IDispatch** object) {
  if (!object) return E_FAIL;
  *object = nullptr;
  // Searched again: a provider unregistered since CLSIDFromProgID yields REGDB_E_CLASSNOTREG, and
  // the copy held here keeps a found one alive through the call.
  std::shared_ptr<IDriverClassProvider> provider = FindProvider(clsid.progId);
  if (!provider) return REGDB_E_CLASSNOTREG;
  return provider->CreateInstance(clsid.progId, object);
}

HRESULT CoCreateInstanceWithin(const CLSID& clsid, const CreateLimits& limits, IDispatch** object,
                               std::string* reason) {
  if (!object) return E_FAIL;
  *object = nullptr;
  std::shared_ptr<IDriverClassProvider> provider = FindProvider(clsid.progId);
  if (!provider) return REGDB_E_CLASSNOTREG;
  return provider->CreateInstanceWithin(clsid.progId, limits, object, reason);
}
