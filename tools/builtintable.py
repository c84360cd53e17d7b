"""The common half of the generators of built-in program tables: assembling
shader text with shasm and writing the C++ source that holds the blobs.

A table source looks like this (names from the caller):

    // Made by GENERATOR from the programs listed there; do not edit.
    #include ...

    namespace {

    // the program's text, one comment line per instruction
    const uint8_t kName[N] = {...};

    }  // namespace

    const char *const PREFIX_PROGRAM_CONSTANTS[] = {...};
    const uint32_t PREFIX_PROGRAM_CONSTANT_COUNT = n;

    BlobType Function(uint32_t which) { ... table of {data, size} ... }
"""
import os
import subprocess
import tempfile

# Sampler states MAGFILTER, MINFILTER and MIPFILTER set to LINEAR.
LINEAR = [1 << 5 | 1 << 6 | 1 << 7, 2, 2, 2]


def assemble(shasm, text):
    """Shader text to its token words, through the shasm tool."""
    with tempfile.TemporaryDirectory() as tmp:
        src, out = os.path.join(tmp, 'p.asm'), os.path.join(tmp, 'p.bin')
        with open(src, 'w') as f:
            f.write(text)
        subprocess.run([shasm, '-a', src, out], check=True)
        with open(out, 'rb') as f:
            data = f.read()
    return [int.from_bytes(data[i:i + 4], 'little') for i in range(0, len(data), 4)]


def token_bytes(tokens):
    return b''.join(t.to_bytes(4, 'little') for t in tokens)


def ident(prefix, name):
    """'k' + 'NEAR_BRIGHT' -> 'kNearBright'."""
    return prefix + ''.join(w.title() for w in name.split('_'))


def c_array(name, data):
    lines = ['const uint8_t %s[%d] = {' % (name, len(data))]
    for i in range(0, len(data), 16):
        lines.append('    ' + ' '.join('0x%02x,' % b for b in data[i:i + 16]))
    lines.append('};')
    return '\n'.join(lines)


def write(out, generator, include_groups, entries, prefix, constants, blob_type, function,
          count_name):
    """Writes the table source to the path out.

    include_groups: lists of header paths, a blank line after each list.
    entries: (identifier, program text, blob bytes) in table order.
    prefix: the constants' prefix ('TRN' gives TRN_PROGRAM_CONSTANTS).
    """
    parts = ['// Made by %s from the programs listed there; do not edit.' % generator]
    for group in include_groups:
        parts += ['#include "%s"' % h for h in group]
        parts.append('')
    parts += ['namespace {', '']
    for name, text, data in entries:
        parts.append('// ' + text.strip().replace('\n', '\n// '))
        parts.append(c_array(name, data))
        parts.append('')
    parts.append('}  // namespace\n')
    parts.append('const char *const %s_PROGRAM_CONSTANTS[] = {%s};' %
                 (prefix, ', '.join('"%s"' % c for c in constants)))
    parts.append('const uint32_t %s_PROGRAM_CONSTANT_COUNT = %d;\n' % (prefix, len(constants)))
    parts.append('%s %s(uint32_t which) {' % (blob_type, function))
    parts.append('  static const %s blobs[%s] = {' % (blob_type, count_name))
    for name, _, _ in entries:
        parts.append('      {%s, sizeof %s},' % (name, name))
    parts.append('  };')
    parts.append('  ASSERT(which < %s);' % count_name)
    parts.append('  return blobs[which];')
    parts.append('}')
    with open(out, 'w') as f:
        f.write('\n'.join(parts) + '\n')
