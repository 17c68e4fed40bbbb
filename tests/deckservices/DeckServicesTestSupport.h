#pragma once

#include "httpfake/FakeHttpServer.h"

#include <QString>

#include <fstream>
#include <sstream>
#include <string>

namespace qm::test {

// A base address where nothing listens: a fake server's, after it has stopped.
inline QString closedBase() {
  FakeHttpServer server;
  return server.baseUrl();
}

inline std::string readText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

}  // namespace qm::test
