#pragma once
// One offscreen toolkit application with the program's resources, shared by
// the test files of one test program.
#include <QApplication>

#include "Resource.h"

inline QApplication& DialogTestApplication() {
  static int argc = 1;
  static char name[] = "dialog_size_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    auto* a = new QApplication(argc, argv);
    RegisterNuvarineResources();
    return a;
  }();
  return *app;
}
