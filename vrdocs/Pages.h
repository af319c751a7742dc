// The player documentation: 28 pages built into the viewer, each a picture
// (screen/Picture.h) that fills rows 1-23 of the screen.
//
// Every page has its subject in a framed box at the top left (the text in
// row 3, columns 5-20), a description to the right of the box and the page's
// text below; page 1 draws a sword at the right edge.
#pragma once

#include <string>
#include <string_view>

inline constexpr int DocPageCount = 28;
inline constexpr int DocPageRows = 23;

// The subject box's text cells, which the viewer's idle animation recolours.
inline constexpr int SubjectRow = 3;
inline constexpr int SubjectFirstCol = 5;
inline constexpr int SubjectLastCol = 20;

// Picture bytes of page n, 1..DocPageCount; empty for any other n.
const std::string& DocPage(int n);
std::string_view DocPageSubject(int n);
