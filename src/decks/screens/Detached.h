#pragma once

#include "env/Async.h"

#include <QObject>

#include <utility>

namespace qm::decks {

// runAsync for work whose result must arrive even when the screen that started it has
// closed (writes whose completion the deck list still wants to hear about): the context is
// an object of its own, deleted once the result was delivered.
template <typename Work, typename Done, typename Failed>
void runDetached(Work work, Done done, Failed failed) {
  auto* context = new QObject;
  app::runAsync(
      context, std::move(work),
      [context, done = std::move(done)](auto&&... result) mutable {
        context->deleteLater();
        done(std::forward<decltype(result)>(result)...);
      },
      [context, failed = std::move(failed)](const app::Failure& f) mutable {
        context->deleteLater();
        failed(f);
      });
}

}  // namespace qm::decks
