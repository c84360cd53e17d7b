#!/usr/bin/python3
"""Groups the units of each target for a unity build so that no two units of
one group clash: each unit's names at namespace scope (file-local helpers,
types, constants, enumerators) must neither be declared by nor used
unqualified in another unit of its group, and a macro one unit leaves
defined must not be a word of another. Units with using-directives at
namespace scope share a group only with units that have the same ones, and
a unit that defines a macro before an include gets a group of its own.

    unitygroups.py <batch size> <list>

<list> holds one "<target> <unit>" line per unit: the build's configure
groups every target in one run, as a run per target costs it far more in
starting the interpreter than in the scan. Prints one "<target> <group>
<unit>" line per unit, in the order given. The scan is a cautious reading
of the tokens, not a parse: it may see a clash that is not there (which
only makes a group smaller), and the build reports any it misses (name the
unit in UNITY_EXCLUDE).
"""
import re
import sys

KEYWORDS = set('''alignas alignof asm auto bool break case catch char char8_t char16_t
char32_t class concept const consteval constexpr constinit const_cast continue
decltype default delete do double dynamic_cast else enum explicit export extern
false float for friend goto if inline int long mutable namespace new noexcept
nullptr operator private protected public register reinterpret_cast requires
return short signed sizeof static static_assert static_cast struct switch
template this thread_local throw true try typedef typeid typename union
unsigned using virtual void volatile while override final'''.split())

# Tokens: an emptied literal, a word, a number, a two-character operator or
# any other character but a blank.
TOKEN = re.compile(r'''""|[A-Za-z_]\w*|\.?\d(?:[\w.']|[eEpP][+-])*|::|->|>>|<<|\S''')

COMMENTS_AND_LITERALS = re.compile(r'''
    //[^\n]*
  | /\*.*?\*/
  | R"(?P<delim>[^(]*)\(.*?\)(?P=delim)"
  | "(?:\\.|[^"\\\n])*"
  | '(?:\\.|[^'\\\n])*' ''', re.X | re.S)


def strip(text):
    def repl(m):
        s = m.group(0)
        if s.startswith('/'):
            return ' ' if s.startswith('//') else '\n' * s.count('\n') + ' '
        return ' "" ' + '\n' * s.count('\n')
    return COMMENTS_AND_LITERALS.sub(repl, text)


class Unit:
    def __init__(self, path):
        self.path = path
        self.declared = set()   # names at namespace scope
        self.macros = set()     # macros left defined at the end
        self.words = set()      # identifiers used unqualified
        self.alone = False
        self.usings = set()     # using-directives at namespace scope
        self.internal = self.template = False
        text = strip(open(path, encoding='utf-8', errors='replace').read())
        code = []
        seen_include = False
        defined_before_include = False
        for line in text.replace('\\\n', ' ').split('\n'):
            s = line.strip()
            if s.startswith('#'):
                d = s[1:].split()
                if d and d[0] == 'define' and len(d) > 1:
                    self.macros.add(re.match(r'\w+', d[1]).group(0))
                    if not seen_include:
                        defined_before_include = True
                elif d and d[0] == 'undef' and len(d) > 1:
                    self.macros.discard(d[1])
                elif d and d[0] == 'include':
                    seen_include = True
                    if defined_before_include:
                        self.alone = True
                code.append('')
            else:
                code.append(line)
        self.tokens = TOKEN.findall('\n'.join(code))
        prev = None
        for t in self.tokens:
            if (t[0].isalpha() or t[0] == '_') and prev not in ('.', '->', '::'):
                self.words.add(t)
            prev = t
        self.scan()

    def scan(self):
        toks = self.tokens
        i, n = 0, len(toks)
        scopes = []  # 'anon' or 'named' for a namespace's braces
        stmt = []
        while i < n:
            t = toks[i]
            self.internal = 'anon' in scopes
            if t == ';':
                self.statement(stmt, None)
                stmt = []
                i += 1
            elif t == '{':
                words = stmt
                if words[:1] == ['namespace'] or words[:2] == ['extern', '""']:
                    scopes.append('anon' if words == ['namespace'] else 'named')
                    stmt = []
                    i += 1
                    continue
                end = self.match(i)
                body = toks[i + 1:end]
                function = self.is_function(stmt)
                self.statement(stmt, body)
                i = end + 1
                if function:
                    stmt = []
                else:
                    # Declarators may follow the braces: "} s_x;" or "= {...};"
                    stmt = ['='] if '=' in words else ['__after_body__']
            elif t == '}':
                if scopes:
                    scopes.pop()
                stmt = []
                i += 1
            else:
                stmt.append(t)
                i += 1

    def match(self, i):
        depth = 0
        for j in range(i, len(self.tokens)):
            t = self.tokens[j]
            if t == '{':
                depth += 1
            elif t == '}':
                depth -= 1
                if not depth:
                    return j
        return len(self.tokens) - 1

    @staticmethod
    def is_function(stmt):
        depth = 0
        words = stmt
        if not words or words[0] in ('struct', 'class', 'union', 'enum', 'typedef', 'using'):
            return False
        for t in words:
            if t == '=' and depth == 0:
                return False
            if t == '(':
                if depth == 0:
                    return True
                depth += 1
            elif t == ')':
                depth -= 1
        return False

    def statement(self, stmt, body):
        words = stmt
        self.template = words[:1] == ['template']
        # Leading template heads.
        while words[:1] == ['template']:
            depth, k = 0, 1
            while k < len(words):
                if words[k] == '<':
                    depth += 1
                elif words[k] == '>':
                    depth -= 1
                elif words[k] == '>>':
                    depth -= 2
                k += 1
                if depth <= 0:
                    break
            words = words[k:]
        if not words:
            return
        if words[0] == '__after_body__':
            self.declarators(words[1:])
            return
        # Macro calls at namespace scope (TEST_F(...), registrations).
        if re.fullmatch(r'[A-Z][A-Z0-9_]*', words[0]) and words[1:2] == ['(']:
            return
        if words[0] == 'using':
            if words[1:2] == ['namespace']:
                self.usings.add(' '.join(words[2:]))
            elif len(words) > 2 and words[2] == '=':
                self.declared.add(words[1])
            return
        if words[0] == 'typedef':
            if '(' in words and '*' in words:
                k = words.index('*')
                if k + 1 < len(words):
                    self.declared.add(words[k + 1])
            ids = [w for w in words if re.fullmatch(r'[A-Za-z_]\w*', w)]
            if ids:
                self.declared.add(ids[-1])
            return
        if words[0] in ('static_assert', 'friend'):
            return
        head = [w for w in words if w not in ('static', 'inline', 'constexpr', 'const',
                                             'thread_local', 'extern', 'volatile', 'mutable')]
        if head and head[0] in ('struct', 'class', 'union', 'enum'):
            scoped = head[0] == 'enum' and head[1:2] in (['class'], ['struct'])
            names = [w for w in head[1:] if re.fullmatch(r'[A-Za-z_]\w*', w)
                     and w not in KEYWORDS]
            if names and (len(head) < 3 or head[2] in (':', ';') or body is not None or
                          len(head) == 2 or head[1] in ('class', 'struct')):
                self.declared.add(names[0])
            if head[0] == 'enum' and not scoped and body is not None:
                prev = ','
                for t in body:
                    if prev in ('{', ',') and re.fullmatch(r'[A-Za-z_]\w*', t):
                        self.declared.add(t)
                    prev = t if t in (',', '{') else 'x'
                # The first enumerator follows the opening brace we skipped.
                for t in body[:1]:
                    if re.fullmatch(r'[A-Za-z_]\w*', t):
                        self.declared.add(t)
            if body is None and len(head) > 2 and head[2] not in (':', ';'):
                # "struct X x;" declares x too.
                self.declarators(head[2:])
            return
        self.declarators(words)

    def declarators(self, words):
        depth = 0
        prev = prevprev = None
        for k, t in enumerate(words):
            if depth == 0 and t in ('(', '[', '=', ',', ';', ':', '{'):
                if t == '(' and words[k + 1:k + 2] in (['*'], ['&']):
                    # A pointer or reference declarator: "T (*name)(...)".
                    if k + 2 < len(words):
                        self.add(words[k + 2], words[:k], False)
                elif self.is_name(prev) and prevprev != '::':
                    self.add(prev, words[:k - 1], t == '(')
                if t == '=':
                    # Skip the initializer up to the next declarator.
                    d = 0
                    rest = words[k + 1:]
                    for j, u in enumerate(rest):
                        if u in ('(', '[', '{', '<'):
                            d += 1
                        elif u in (')', ']', '}', '>'):
                            d -= 1
                        elif u == ',' and d <= 0:
                            self.declarators(rest[j + 1:])
                            return
                    return
            if t in ('(', '[', '<'):
                depth += 1
            elif t in (')', ']', '>'):
                depth -= 1
            elif t == '>>':
                depth -= 2
            prevprev, prev = prev, t
        if depth == 0 and self.is_name(prev) and prevprev != '::':
            self.add(prev, words[:-1], False)

    @staticmethod
    def is_name(word):
        return bool(word and re.fullmatch(r'[A-Za-z_]\w*', word) and word not in KEYWORDS)

    def add(self, name, head, function):
        # Outside an anonymous namespace only names with internal linkage,
        # inline and template definitions can clash: other functions and
        # variables are the program's one definition.
        marks = ('static', 'inline', 'template') if function else \
            ('static', 'inline', 'template', 'const', 'constexpr')
        if self.internal or any(w in marks for w in head) or self.template:
            self.declared.add(name)


def clash(a, b):
    return bool(a.declared & b.declared or a.declared & b.words or b.declared & a.words or
                a.macros & b.words or b.macros & a.words)


def group(units, batch):
    groups = []
    for u in units:
        if u.alone:
            groups.append([u])
            u.group = len(groups) - 1
            continue
        for g, members in enumerate(groups):
            if len(members) < batch and not members[0].alone and \
                    members[0].usings == u.usings and not any(clash(u, m) for m in members):
                members.append(u)
                u.group = g
                break
        else:
            groups.append([u])
            u.group = len(groups) - 1


def main(argv):
    batch = int(argv[1])
    targets = {}
    with open(argv[2], encoding='utf-8') as f:
        for line in f:
            target, _, path = line.rstrip('\n').partition(' ')
            if path:
                targets.setdefault(target, []).append(Unit(path))
    out = []
    for target, units in targets.items():
        group(units, batch)
        out.extend('%s %d %s' % (target, u.group, u.path) for u in units)
    print('\n'.join(out))
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
