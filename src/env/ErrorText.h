#pragma once

#include <QString>

#include <exception>

namespace qm::app {

// The text a screen shows for a failure. Errors that carry a text for people (database,
// location, export, web client, server messages) give their own; the library store's
// errors, which carry only an internal name, get a sentence of ours; anything unknown gets
// the generic one. Never an identifier such as "CardStore.Error.rowNotFound".
QString userText(const std::exception_ptr& error);

// The sentence for a failure that says nothing of itself.
QString genericErrorText();

}  // namespace qm::app
