#pragma once

// The scroll bar's built-in images, PNG files carried as Base64 text.

namespace ax
{
namespace ui
{

// 12 x 6 white dome, flat side down, anti-aliased alpha.
inline constexpr const char* kScrollViewBarHalfCircleImage =
    "iVBORw0KGgoAAAANSUhEUgAAAAwAAAAGCAYAAAD37n+BAAAASUlEQVR42mP4//8/AxSzAXEeEB8H4s9QfBwqxgZTB1MsDcTn/"
    "+MG56FqGGAm41MMAxeAmB2kIfc/8SCXAepOYsFxkIafJGj4AQARHA9BszZGCAAAAABJRU5ErkJggg==";
// 12 x 1 opaque white.
inline constexpr const char* kScrollViewBarBodyImage =
    "iVBORw0KGgoAAAANSUhEUgAAAAwAAAABCAYAAADq6085AAAADElEQVR42mP4TyIAAJPVL9H9FOSBAAAAAElFTkSuQmCC";

} // namespace ui
} // namespace ax
