#pragma once
// The driver chooser ("DriverHelper.Chooser"): lists the telescope drivers of
// INDI's driver list and the telescope devices a server at a given address
// offers, and returns the chosen ProgID (empty on Cancel). Looking for a
// server's devices runs on a worker for the whole of its limit (a server's
// drivers answer each in its own time): the list gains each telescope as
// it comes, the dialog says that it looks and then what it found, and
// closing it gives the look up without waiting.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Dialog.h"
#include "IndiDriver.h"

class CTelescopeChooserDialog : public CDialog {
 public:
  enum { IDD = 5100 };
  CTelescopeChooserDialog() : CDialog(IDD, nullptr) {}
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  ~CTelescopeChooserDialog() override;
  void OnOK() override;
  void OnCancel() override;
  void OnTimer(UINT_PTR id) override;
  // Looks for the telescope devices the server at the typed address offers
  // (on a worker); each is added to the list as it comes.
  void OnLookForDevices();
  bool Looking() const { return m_search != nullptr; }

  std::string m_previous;  // the ProgID chosen before
  std::string m_chosen;    // the result
  CString m_address = "localhost:7624";
  int m_choice = 0;
  // The time limit of a look for devices, the whole of it (name, connection, devices).
  int m_searchMs = 10000;

 private:
  void Add(const std::string& label, const std::string& progId);
  void EndSearch();
  std::vector<std::string> m_progIds;
  std::unique_ptr<IndiTelescopeSearch> m_search;
  std::string m_searchHost;
  int m_searchPort = 0;
  size_t m_searchAdded = 0;  // telescopes of the look already added
};

// Registers the chooser class and the INDI driver classes (once). `run`
// shows the chooser: previous ProgID in, chosen ProgID out (empty: Cancel).
void RegisterTelescopeDriverClasses(std::function<std::string(const std::string& previous)> run = nullptr);
