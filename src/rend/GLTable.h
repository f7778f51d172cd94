// The small constant tables that turn the engine's indices into GL enums, and
// the one answer every table gives for an index outside it.
#pragma once

#include <GL/glew.h>

#include <cstddef>
#include <iterator>

// Not 0: that is GL_ZERO, GL_POINTS or GL_NONE, which GL would take without a
// word. This GL refuses, so the error check after the call reports the index.
constexpr GLenum OUTSIDE_TABLE = 0xFFFFFFFFu;

template <class Table>
constexpr bool inTable(const Table& table, int index)
{
    return index >= 0 && static_cast<size_t>(index) < std::size(table);
}

template <class Table>
constexpr GLenum tableEntry(const Table& table, int index)
{
    return inTable(table, index) ? table[index] : OUTSIDE_TABLE;
}
