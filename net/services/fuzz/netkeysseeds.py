#!/usr/bin/python3
"""Writes the generated seeds (gen-*) of the network keys target into its
checked-in seed folder: the settings the program installs (data/netkeys.cfg,
made by tools/netkeys.py) and the same settings in the other layouts the
reader takes, plus two it must refuse. Earlier gen-* files are replaced;
hand-made edge cases and kept failures stay.

    netkeysseeds.py
"""
import glob
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(os.path.dirname(HERE)))
SHIPPED = os.path.join(ROOT, 'data', 'netkeys.cfg')


def settings(text):
    """The (name, values) lines of a settings text, comments left out."""
    out = []
    for line in text.splitlines():
        line = line.strip()
        if line and not line.startswith('#'):
            name, *values = line.split()
            out.append((name, values))
    return out


def main():
    with open(SHIPPED, 'rb') as f:
        shipped = f.read()
    lines = settings(shipped.decode('ascii'))
    seeds = {'shipped.cfg': shipped}
    # Windows line ends, tabs, upper-case digits and a comment between lines.
    seeds['crlf-tabs.cfg'] = ''.join(
        '\t%s\t%s \r\n# -\r\n' % (n, '\t'.join(v).upper()) for n, v in lines).encode('ascii')
    # Reverse order, no comments, no final line end, words without their
    # leading zeros.
    words = {'key-version', 'key-generator', 'cipher-mix', 'key-fold'}
    seeds['bare.cfg'] = '\n'.join(
        '%s %s' % (n, ' '.join(w.lstrip('0') or '0' for w in v) if n in words else ' '.join(v))
        for n, v in reversed(lines)).encode('ascii')
    # Refused: a setting missing, and one given twice.
    seeds['missing-fold.cfg'] = ''.join(
        '%s %s\n' % (n, ' '.join(v)) for n, v in lines if n != 'key-fold').encode('ascii')
    seeds['repeated-version.cfg'] = shipped + b'key-version 2\n'

    folder = os.path.join(HERE, 'seeds', 'net_services_netkeys_fuzz')
    os.makedirs(folder, exist_ok=True)
    for old in glob.glob(os.path.join(folder, 'gen-*')):
        os.remove(old)
    for name, data in seeds.items():
        with open(os.path.join(folder, 'gen-' + name), 'wb') as f:
            f.write(data)
    print('net_services_netkeys_fuzz: %d generated seeds' % len(seeds))
    return 0


if __name__ == '__main__':
    sys.exit(main())
