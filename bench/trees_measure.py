#!/usr/bin/env python3
"""The tree resolver measured over a folder of family trees.

    bench/trees_measure.py TREES_DIR [DATA_DIR] [--details] [--keep DIR]
                           [--rebuilt DATA_DIR2]
    bench/trees_measure.py --probe CASES.tsv [DATA_DIR]

Every *.ged file of TREES_DIR (any case) is resolved as a family historian
would: `tws-find resolve` of the tree with its own MAPs taken out, with
`--gedcom-out` (what is written), `--review` (what is left to look at), and a
choices round trip (the review's choice column filled with each row's first
candidate, `abroad` for a place read as abroad, `skip` for the rest; the copy
written with `--choices`; a second review run with the same choices, which
should list nothing still open). Where the tree has its own positions,
bench/tree_accuracy.py measures the written ones against them.

One table row a tree; `--details` adds, for each tree, every written position
more than 50 km from the tree's own, every place answered `outside` whose
parts name a US state or whose own position lies in the states, the places of
former jurisdictions (territories, colonies, the District's Alexandria, a
Kentucky, West Virginia or Maine place written under Virginia or
Massachusetts) and the townships, each with its answer. `--keep DIR` keeps each
tree's outputs (answers, review, filled choices, copies) in DIR. `--rebuilt
DATA_DIR2` reads the same choices against data built again (the sample's rows
shuffled, say) and says whether every answer is the same.

`--probe CASES.tsv` (bench/trees_probe.tsv) resolves a list of places, each
with the date of its event, as one GEDCOM tree and checks each answer against
what is right: `STATE COUNTY` (the answer lies in that county), `STATE`,
`outside`, `not-outside`, `not-written`, and `+written` when `--gedcom-out` must write
it. Each line says `ok` or `FAULT` with what was answered; the status is 1
when any is a fault.

DATA_DIR defaults to build/share/townscope; TWS_FIND names the program
(default build/tws-find). Status 2 when a tool or the data is missing.
"""
import csv
import io
import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))

US_STATES = {
    'AL': 'Alabama', 'AK': 'Alaska', 'AZ': 'Arizona', 'AR': 'Arkansas', 'CA': 'California',
    'CO': 'Colorado', 'CT': 'Connecticut', 'DE': 'Delaware', 'FL': 'Florida', 'GA': 'Georgia',
    'HI': 'Hawaii', 'ID': 'Idaho', 'IL': 'Illinois', 'IN': 'Indiana', 'IA': 'Iowa',
    'KS': 'Kansas', 'KY': 'Kentucky', 'LA': 'Louisiana', 'ME': 'Maine', 'MD': 'Maryland',
    'MA': 'Massachusetts', 'MI': 'Michigan', 'MN': 'Minnesota', 'MS': 'Mississippi',
    'MO': 'Missouri', 'MT': 'Montana', 'NE': 'Nebraska', 'NV': 'Nevada', 'NH': 'New Hampshire',
    'NJ': 'New Jersey', 'NM': 'New Mexico', 'NY': 'New York', 'NC': 'North Carolina',
    'ND': 'North Dakota', 'OH': 'Ohio', 'OK': 'Oklahoma', 'OR': 'Oregon', 'PA': 'Pennsylvania',
    'RI': 'Rhode Island', 'SC': 'South Carolina', 'SD': 'South Dakota', 'TN': 'Tennessee',
    'TX': 'Texas', 'UT': 'Utah', 'VT': 'Vermont', 'VA': 'Virginia', 'WA': 'Washington',
    'WV': 'West Virginia', 'WI': 'Wisconsin', 'WY': 'Wyoming', 'DC': 'District of Columbia',
}
US_WORDS = {w.lower() for w in US_STATES.values()} | {'usa', 'u.s.a.', 'united states',
                                                       'united states of america', 'us'}
# The flags a person reads first, counted in the table where any tree has one.
COUNTED_FLAGS = ('former-jurisdiction', 'township', 'town-unknown', 'no-state',
                 'state-guessed', 'county-differs', 'county-by-habit')
FORMER = re.compile(r'terr\b|territory|\bi\.\s?t\.|colony|colonial|province|provence|'
                    r'district of columbia|republic|kingdom of hawaii|new netherland|'
                    r'massachusetts bay|plymouth colony|east jersey|west jersey', re.I)
TOWNSHIP = re.compile(r'\btwp\b|\btwsp\b|\btownship\b|\btwnshp\b', re.I)
MAP_LINE = re.compile(rb'^\s*\d+\s+MAP\b', re.M)


def fail(message):
    print(f'trees_measure: {message}', file=sys.stderr)
    sys.exit(2)


def text_of(data):
    if data[:2] in (b'\xff\xfe', b'\xfe\xff'):
        return data.decode('utf-16', 'replace')
    return data.decode('utf-8', 'replace')


def lines_of(data):
    return re.split(r'\r\n|\r|\n', text_of(data))


def strip_maps(lines):
    """The tree without its MAP structures, and each place's own position."""
    sys.dont_write_bytecode = True
    sys.path.insert(0, HERE)
    import tree_accuracy  # noqa: E402  (beside this script)
    own = {}
    for text, lat, lon in tree_accuracy.places(lines):
        if lat is not None and lon is not None:
            own.setdefault(text, (lat, lon))
    return tree_accuracy.without_maps(lines), own


def run(args, **kw):
    return subprocess.run(args, capture_output=True, **kw)


def answers_of(out):
    return list(csv.DictReader(io.StringIO(out.decode('utf-8', 'replace'))))


def review_rows(out):
    text = out.decode('utf-8', 'replace').splitlines()
    if len(text) < 2:
        return [], text
    head = text[1].split('\t')
    rows = [dict(zip(head, line.split('\t'))) for line in text[2:] if line]
    return rows, text


def first_choice(row):
    cands = [c.strip() for c in row.get('candidates', '').split(' | ') if c.strip()]
    cands = [c for c in cands if c != '...']
    if cands:
        c = cands[0]
        m = re.match(r'^(\d+) ', c)
        return m.group(1) if m else c
    if 'abroad' in row.get('settle', ''):
        return 'abroad'
    return 'skip'


# Highest parts that name a country or province abroad: a place under one of
# them is not listed as a US place read as abroad, whatever its lower parts say
# ("Maine, Normandy, France").
ABROAD_TOPS = {'canada', 'mexico', 'france', 'england', 'scotland', 'wales', 'ireland',
               'germany', 'poland', 'spain', 'italy', 'netherlands', 'holland', 'sweden',
               'norway', 'denmark', 'switzerland', 'united kingdom', 'uk', 'great britain',
               'new brunswick', 'nova scotia', 'ontario', 'quebec', 'british columbia',
               'manitoba', 'alberta', 'saskatchewan', 'newfoundland', 'cuba', 'bahamas',
               'bermuda', 'jamaica', 'australia', 'prussia', 'bavaria', 'austria', 'russia'}


def looks_american(place, own):
    """A place a person would call American: some part names a state or the
    country, or the tree's own position lies in the states, and its highest part
    names no country abroad. A list for a person to read, not a verdict."""
    parts = [p.strip().lower().rstrip('.') for p in place.split(',') if p.strip()]
    if not parts or parts[-1] in ABROAD_TOPS:
        return False
    if any(p in US_WORDS or p.upper() in US_STATES for p in parts):
        return True
    return bool(own and (24 < own[0] < 50 and -125 < own[1] < -66 or
                         51 < own[0] < 72 and -170 < own[1] < -129 or
                         18 < own[0] < 23 and -161 < own[1] < -154))


def former_or_township(row):
    place, flags = row['place'], row.get('flags', '')
    former = bool(FORMER.search(place)) or 'former-jurisdiction' in flags
    town = bool(TOWNSHIP.search(place)) or 'township' in flags
    return former, town


def accuracy(tree, data, program):
    script = os.path.join(HERE, 'tree_accuracy.py')
    r = run([sys.executable, script, tree, data], env={**os.environ, 'TWS_FIND': program})
    out = r.stdout.decode('utf-8', 'replace').splitlines()
    if not out:
        return None
    m = re.search(r': (\d+) US places with a position, (\d+) written, (\d+) within 25 km '
                  r'\((\d+)%\), (\d+) more than 50 km', out[0])
    if not m:
        return None
    far = [line.strip() for line in out[1:] if line.strip()]
    return {'us': int(m.group(1)), 'within': int(m.group(3)), 'pct': int(m.group(4)),
            'far': far}


def measure(tree, data, program, keep):
    raw = open(tree, 'rb').read()
    lines = lines_of(raw)
    stripped_lines, own = strip_maps(lines)
    uses = sum(1 for line in lines if re.match(r'^\s*\d+\s+PLAC\b', line))
    result = {'tree': os.path.basename(tree), 'uses': uses, 'own': len(own)}
    work = keep or tempfile.mkdtemp(prefix='trees_measure.')
    base = os.path.join(work, os.path.splitext(os.path.basename(tree))[0])
    stripped, copy = base + '.nomap.ged', base + '.out.ged'
    open(stripped, 'w', encoding='utf-8').write('\n'.join(stripped_lines) + '\n')
    # The stripped copy is UTF-8 now: keep the tree's own bytes when it has no MAP,
    # so that an ANSEL, CP437 or UTF-16 tree is read as the resolver reads it.
    if not own and not MAP_LINE.search(raw):
        shutil.copyfile(tree, stripped)
    r = run([program, '-d', data, '--gedcom-out', copy, 'resolve', stripped])
    if r.returncode == 2:
        result['error'] = r.stderr.decode('utf-8', 'replace').strip().splitlines()[-1:]
        return result
    answers = answers_of(r.stdout)
    open(base + '.answers.csv', 'wb').write(r.stdout)
    result['answers'] = answers
    result['flags'] = flag_counts(answers)
    result['distinct'] = len(answers)
    for s in ('unique', 'ambiguous', 'none', 'outside'):
        result[s] = sum(a['status'] == s for a in answers)
    out = open(copy, 'rb').read() if os.path.exists(copy) else b''
    result['maps'] = len(MAP_LINE.findall(out))
    written = set()
    out_lines = lines_of(out)
    for i, line in enumerate(out_lines[:-1]):
        m = re.match(r'^\s*(\d+)\s+PLAC\s?(.*)$', line)
        if m and re.match(r'^\s*%d\s+MAP\b' % (int(m.group(1)) + 1), out_lines[i + 1]):
            written.add(m.group(2).strip())
    result['written'] = len(written)
    result['written_set'] = written
    result['own_map'] = own
    if own:
        result['acc'] = accuracy(tree, data, program)
    review(result, program, data, stripped, base)
    if not keep:
        shutil.rmtree(work, ignore_errors=True)
    return result


def flag_counts(answers):
    counts = {}
    for a in answers:
        for f in filter(None, a.get('flags', '').split(';')):
            counts[f] = counts.get(f, 0) + 1
    counts['level=county'] = sum(a['level'] == 'county' for a in answers)
    return counts


def review(result, program, data, stripped, base):
    r = run([program, '-d', data, '--review', 'resolve', stripped])
    rows, text = review_rows(r.stdout)
    result['review'] = len(rows)
    choices = base + '.choices.tsv'
    with open(choices, 'w', encoding='utf-8') as f:
        f.write(text[0] + '\n' if text else '# tws-find choices\n')
        f.write('place\tuses\tanswer\twhy\tsettle\tchoice\tcandidates\n')
        for row in rows:
            f.write('\t'.join([row['place'], row['uses'], row['answer'], row['why'],
                               row['settle'], first_choice(row), row.get('candidates', '')])
                    + '\n')
    if not rows:
        result['round'] = 'nothing to review'
        return
    copy = base + '.chosen.ged'
    r2 = run([program, '-d', data, '--choices', choices, '--gedcom-out', copy, 'resolve',
              stripped])
    if r2.returncode == 2:
        result['round'] = 'refused: ' + r2.stderr.decode('utf-8', 'replace').strip()[:200]
        return
    chosen = sum(a['how'] == 'chosen' for a in answers_of(r2.stdout))
    maps = len(MAP_LINE.findall(open(copy, 'rb').read())) if os.path.exists(copy) else 0
    r3 = run([program, '-d', data, '--review', '--choices', choices, 'resolve', stripped])
    again, _ = review_rows(r3.stdout)
    still_open = sum(1 for row in again if not row.get('choice', '').strip())
    result['round'] = f'{chosen} chosen, {maps} MAPs, {still_open} open after'
    if REBUILT:
        r4 = run([program, '-d', REBUILT, '--choices', choices, 'resolve', stripped])
        if r4.returncode == 2:
            why = r4.stderr.decode('utf-8', 'replace').strip().splitlines()[-1:]
            result['round'] += ', rebuilt data: refused (' + ' '.join(why)[:160] + ')'
        else:
            same = r4.stdout == r2.stdout
            result['round'] += ', rebuilt data: ' + ('same answers' if same else
                                                     'DIFFERENT answers')


def print_table(results):
    print('| tree | PLAC uses | distinct | unique | ambiguous | none | outside | written '
          '(distinct / MAPs) | own positions (US) | within 25 km | > 50 km | US `outside` '
          '| review rows | choices round trip | flags |')
    print('|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---|---|')
    for r in results:
        if 'error' in r:
            print(f"| {r['tree']} | {r['uses']} | error: {' '.join(r['error'])} "
                  '| | | | | | | | | | | |')
            continue
        acc = r.get('acc')
        us_out = len(us_outside(r))
        pos = f"{acc['us']}" if acc else '-'
        within = f"{acc['within']} ({acc['pct']}%)" if acc else '-'
        far = f"{len(acc['far'])}" if acc else '-'
        print(f"| {r['tree']} | {r['uses']} | {r['distinct']} | {r['unique']} | "
              f"{r['ambiguous']} | {r['none']} | {r['outside']} | {r['written']} / "
              f"{r['maps']} | {pos} | {within} | {far} | {us_out} | {r['review']} | "
              f"{r['round']} | {flags_text(r['flags'])} |")


def flags_text(counts):
    shown = [f'{k} {counts[k]}' for k in ('level=county',) + COUNTED_FLAGS if counts.get(k)]
    return ', '.join(shown)


def us_outside(r):
    own = r.get('own_map', {})
    return [a for a in r.get('answers', [])
            if a['status'] == 'outside' and looks_american(a['place'], own.get(a['place']))]


def answer_text(a, written):
    flags = a.get('flags', '')
    w = 'written' if a['place'] in written else 'not written'
    return (f"{a['status']} {a['how']} {a['level']} {a['standard'] or '-'}"
            f"{' [' + flags + ']' if flags else ''}, {w}")


def print_details(results):
    for r in results:
        if 'answers' not in r:
            continue
        print(f"\n### {r['tree']}")
        acc = r.get('acc')
        if acc and acc['far']:
            print('\nWritten more than 50 km from the tree\'s own position (km, written at):')
            for f in acc['far']:
                print(f'- {f}')
        outs = us_outside(r)
        if outs:
            print('\nUS places answered `outside`:')
            for a in outs:
                print(f"- \"{a['place']}\"")
        former = [a for a in r['answers'] if former_or_township(a)[0]]
        towns = [a for a in r['answers'] if former_or_township(a)[1]]
        for title, rows in (('Former jurisdictions', former), ('Townships', towns)):
            if rows:
                print(f'\n{title}:')
                for a in rows:
                    print(f"- \"{a['place']}\": {answer_text(a, r['written_set'])}")


REBUILT = None


def probe_cases(path):
    cases = []
    for n, line in enumerate(open(path, encoding='utf-8'), 1):
        if not line.strip() or line.startswith('#'):
            continue
        f = line.rstrip('\n').split('\t')
        if len(f) < 3:
            fail(f'{path} line {n}: place, date and what is right, a tab between')
        cases.append((f[0], f[1].strip(), f[2].strip(), f[3] if len(f) > 3 else ''))
    return cases


def probe_tree(cases):
    out = ['0 HEAD', '1 GEDC', '2 VERS 5.5.1', '2 FORM LINEAGE-LINKED', '1 CHAR UTF-8']
    for i, (place, date, _, _) in enumerate(cases):
        out += [f'0 @I{i}@ INDI', f'1 NAME Probe{i} /Probe/', '1 BIRT']
        out += [f'2 DATE {date}'] if date else []
        out += [f'2 PLAC {place}']
    return '\n'.join(out + ['0 TRLR']) + '\n'


def probe_verdict(right, answer, written):
    must_write = right.endswith('+written')
    want = right.replace('+written', '').split()
    if want == ['not-outside']:
        good = answer['status'] != 'outside'
    elif want == ['outside']:
        good = answer['status'] == 'outside' and not written
    elif want == ['not-written']:
        good = not written
    else:
        good = (answer['status'] == 'unique' and answer['state'] == want[0] and
                (len(want) == 1 or answer['county'].lower() == ' '.join(want[1:]).lower()))
    return good and (written or not must_write)


def probe_one(case, data, program, work):
    """The answer to one case, resolved as a tree of its own (a place spans the
    years of all its uses, so a dated and an undated use are two trees), and
    whether the copy wrote it."""
    tree, copy = os.path.join(work, 'probe.ged'), os.path.join(work, 'probe.out.ged')
    open(tree, 'w', encoding='utf-8').write(probe_tree([case]))
    if os.path.exists(copy):
        os.remove(copy)
    r = run([program, '-d', data, '--gedcom-out', copy, 'resolve', tree])
    if r.returncode == 2:
        fail('resolve refused the probe: ' + r.stderr.decode('utf-8', 'replace').strip())
    answers = answers_of(r.stdout)
    out = open(copy, 'rb').read() if os.path.exists(copy) else b''
    return (answers[0] if answers else None), bool(MAP_LINE.search(out))


def run_probe(path, data, program):
    cases = probe_cases(path)
    work = tempfile.mkdtemp(prefix='trees_probe.')
    results = [probe_one(case, data, program, work) for case in cases]
    shutil.rmtree(work, ignore_errors=True)
    faults = 0
    print('| place | date | what is right | answered | |')
    print('|---|---|---|---|---|')
    for (place, date, right, _), (a, was_written) in zip(cases, results):
        a = a or {'place': place, 'status': 'missing', 'how': '', 'level': '',
                  'standard': '', 'flags': '', 'state': '', 'county': ''}
        good = probe_verdict(right, a, was_written)
        faults += not good
        shown = answer_text(a, {place} if was_written else set())
        print(f"| {place} | {date} | {right} | {shown} | {'ok' if good else 'FAULT'} |")
    print(f'\n{faults} of {len(cases)} a fault')
    return 1 if faults else 0


def option_value(name, args):
    """The folder after NAME on the command line, taken out of ARGS."""
    if name not in sys.argv:
        return None
    i = sys.argv.index(name)
    if i + 1 >= len(sys.argv) or sys.argv[i + 1].startswith('--'):
        fail(f'{name} needs a folder')
    value = sys.argv[i + 1]
    if value in args:
        args.remove(value)
    return value


def main():
    args = [a for a in sys.argv[1:] if not a.startswith('--')]
    probe = option_value('--probe', args)
    details = '--details' in sys.argv
    keep = option_value('--keep', args)
    if keep:
        os.makedirs(keep, exist_ok=True)
    global REBUILT
    REBUILT = option_value('--rebuilt', args)
    if REBUILT and not os.path.isdir(REBUILT):
        fail(f'{REBUILT}: no such folder of rebuilt state files')
    if not probe and (not args or len(args) > 2):
        fail('usage: bench/trees_measure.py TREES_DIR [DATA_DIR] [--details] [--keep DIR] '
             '[--rebuilt DATA_DIR2]')
    trees_dir = args[0] if args else ''
    data = args[1] if len(args) > 1 else 'build/share/townscope'
    program = os.environ.get('TWS_FIND', 'build/tws-find')
    if probe:
        data = args[0] if args else 'build/share/townscope'
        trees_dir = os.path.dirname(os.path.abspath(probe))
    if not os.path.isdir(trees_dir):
        fail(f'{trees_dir}: no such folder of trees')
    if not (shutil.which(program) or (os.path.isfile(program) and os.access(program, os.X_OK))):
        fail(f'{program}: tws-find is missing (build it with make, or set TWS_FIND)')
    if not os.path.isfile(os.path.join(HERE, 'tree_accuracy.py')):
        fail(f'{HERE}/tree_accuracy.py is missing (it measures the written positions)')
    if not os.path.isdir(data) or not any(n.startswith('TWS.') for n in os.listdir(data)):
        fail(f'{data}: no state files (TWS.XX) there; make builds the sample\'s into '
             'build/share/townscope')
    if probe:
        if not os.path.isfile(probe):
            fail(f'{probe}: no such file of cases')
        sys.exit(run_probe(probe, data, program))
    trees = sorted(os.path.join(trees_dir, n) for n in os.listdir(trees_dir)
                   if n.lower().endswith('.ged'))
    if not trees:
        fail(f'{trees_dir}: no .ged files')
    results = [measure(t, data, program, keep) for t in trees]
    print_table(results)
    if details:
        print_details(results)


if __name__ == '__main__':
    main()
