#pragma once
// Real pieces for the service's commands: MIDI files from the Debian packages
// and the project's test piece, and trials of real plays of them.

#include <string>
#include <vector>

#include "net/Trial.h"

namespace Lumavell::Server::Testing {

// Paths of a few real pieces of different kinds (with and without long
// blocks, one track and several).
std::vector<std::string> RealPiecePaths();
std::string ReadPiece(const std::string& path);

// A play of the piece as the game runs one with its default settings and
// track choice on a screen `canvasWidth` units wide, by the autoplay player
// at 60 frames a second, reported as the game uploads it. With `stopAfter`
// seconds, the player leaves then (a withdrawn trial).
Net::Trial AutoplayTrial(const std::string& midiBytes, float canvasWidth = 1920, float stopAfter = -1);

}  // namespace Lumavell::Server::Testing
