#pragma once

#include "CatalogueTestSupport.h"
#include "catalogue/BulkDataFetcher.h"
#include "httpfake/FakeHttpServer.h"
#include "platform/http/Endpoints.h"
#include "platform/http/HttpClient.h"

#include <memory>

namespace qm::test {

// A migrated database plus a loopback fake server standing in for Scryfall and the sync
// server, with a BulkDataFetcher wired to both.
class CatalogueWebTest : public CatalogueDbTest {
 protected:
  void SetUp() override {
    CatalogueDbTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    fetcher = std::make_unique<BulkDataFetcher>(*database, http, http::Endpoints::allAt(server.baseUrl()),
                                                [] { return std::optional<QString>(); });
  }
  void TearDown() override {
    fetcher.reset();
    CatalogueDbTest::TearDown();
  }

  FakeHttpServer server;
  http::HttpClient http;
  std::unique_ptr<BulkDataFetcher> fetcher;
};

}  // namespace qm::test
