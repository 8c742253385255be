#!/usr/bin/env python3
"""tests/cli/recipes_test.py MOSAIC_CUT SOURCE_DIR

The example command lines of mosaic-cut are the same in its --help, in its manual's
EXAMPLES and in the README's list of recipes, in the same order: a recipe changed in
one place and not the others fails here."""
import os
import re
import subprocess
import sys

cut, source = sys.argv[1], sys.argv[2]


def from_help():
    text = subprocess.run([cut, '--help'], env=dict(os.environ, LANG='C', LANGUAGE='', LC_ALL=''),
                          capture_output=True, text=True, check=True).stdout
    examples = text[text.index('\nExamples:\n'):]
    commands = []
    for line in examples.splitlines()[2:]:
        if line.startswith('  ') and not line.startswith('   '):
            # The command, then its gloss after a run of spaces.
            commands.append(re.split(r'\s{2,}', line.strip())[0])
    return commands


def from_manual():
    text = open(os.path.join(source, 'resources/mosaic-cut.1'), encoding='utf-8').read()
    section = text[text.index('.SH EXAMPLES\n'):]
    section = section[:section.index('\n.SH ', 1)]
    commands = []
    for tagged in re.findall(r'^\.TP\n\.B (.*)$', section, re.M):
        line = tagged[1:-1] if tagged.startswith('"') and tagged.endswith('"') else tagged
        commands.append(line.replace('\\-', '-'))
    return commands


def from_readme():
    text = open(os.path.join(source, 'README.md'), encoding='utf-8').read()
    block = text[text.index('More recipes'):]
    block = block[block.index('\n\n    ') + 2:]
    block = block[:block.index('\n\n')]
    commands = []
    for line in block.splitlines():
        command = line.split('  #')[0].strip()
        if command and not command.startswith('#'):
            commands.append(command)
    return commands


found = {'--help': from_help(), 'the manual': from_manual(), 'the README': from_readme()}
failed = False
for where, commands in found.items():
    if len(commands) < 5:
        print(f'{where}: only {len(commands)} recipes found: {commands}')
        failed = True
reference = found['--help']
for where in ('the manual', 'the README'):
    if found[where] != reference:
        print(f'{where} differs from --help:\n  {found[where]}\n  {reference}')
        failed = True
if failed:
    sys.exit(1)
print(f'{len(reference)} recipes, the same in --help, the manual and the README')
