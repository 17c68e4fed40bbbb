#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace qm::cardgen {

// What is printed on one card face, as far as the renderer draws it.
struct CardFace {
  QString name;             // as the title prints it: the front face's own name for a card of two faces
  QString setCode;          // lowercase as the catalogue keeps it; printed uppercase
  QString collectorNumber;  // as the catalogue keeps it ("123", "★45a")
  QString rarity;           // "common", "uncommon", "rare", "mythic", "special", "bonus"
  QString manaCost;         // "{2}{G}{G}"
  QString typeLine;
  QString oracleText;
  QString colors;  // subset of "WUBRG" in that order
  QString power;
  QString toughness;
  QString artist;
  int year = 2021;
  QString catalogueName;  // the catalogue's name when it is not `name` ("Front // Back")
};

// The rarity letter printed beside the collector number ("L" for basic lands).
QString rarityLetter(const CardFace& face);

// The mana-cost symbols without braces: "{2}{G}{G}" gives ["2", "G", "G"].
QStringList manaSymbols(const QString& manaCost);

// Reads card faces from a JSON array of Scryfall card objects (an API list, a fixture or the
// "default_cards" bulk file). Keeps single-faced paper cards in English whose set code and
// number can be printed on the bottom line; throws std::runtime_error when the file cannot
// be read or is no array.
std::vector<CardFace> loadScryfallFaces(const QString& path);

// A handful of built-in faces for tests that need no catalogue file.
std::vector<CardFace> sampleFaces();

}  // namespace qm::cardgen
