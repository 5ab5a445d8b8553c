#!/usr/bin/python3
"""Checks the translation files against the sources: every text the program shows is collected
(lupdate finds nothing new or changed), every one has a translation, the translations keep the
sources' %1 place markers, and no Japanese text in commands/ escapes the TESSEL_TEXT mark.

  check_translations.py LUPDATE SOURCE_ROOT TS_FILE... -- LUPDATE_ARGS...
"""
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET


def messages(path):
    found = {}
    for context in ET.parse(path).getroot().iter('context'):
        name = context.find('name').text
        for message in context.iter('message'):
            translation = message.find('translation')
            found[(name, message.find('source').text)] = translation
    return found


def main():
    split = sys.argv.index('--')
    lupdate, root, *ts_files = sys.argv[1:split]
    lupdate_args = sys.argv[split + 1:]
    problems = []

    for ts in ts_files:
        with tempfile.TemporaryDirectory() as tmp:
            fresh = pathlib.Path(tmp) / pathlib.Path(ts).name
            shutil.copy(ts, fresh)
            subprocess.run([lupdate, *lupdate_args, '-ts', str(fresh)], check=True,
                           stdout=subprocess.DEVNULL)
            kept = messages(ts)
            collected = messages(fresh)
        for key in collected.keys() - kept.keys():
            problems.append(f'{ts}: not collected yet (run the tessel_lupdate target): {key}')
        for key in kept.keys() - collected.keys():
            problems.append(f'{ts}: no longer in the sources: {key}')
        for key, translation in kept.items():
            text = translation.text or ''
            if translation.get('type') in ('unfinished', 'vanished', 'obsolete') or not text:
                problems.append(f'{ts}: not translated: {key}')
            markers = sorted(set(re.findall(r'%\d', key[1])))
            if markers != sorted(set(re.findall(r'%\d', text))):
                problems.append(f'{ts}: place markers differ: {key} -> {text!r}')

    # A u"" literal with Japanese in it that lupdate would not see.
    literal = re.compile(r'(TESSEL_TEXT\(\s*"[^"]*",\s*)?u"((?:[^"\\]|\\.)*)"')
    for source in sorted(pathlib.Path(root, 'commands').glob('*.[ch]*')):
        for number, line in enumerate(source.read_text(encoding='utf-8').splitlines(), 1):
            if line.lstrip().startswith('//'):
                continue
            for match in literal.finditer(line):
                if re.search(r'[^\x00-\x7f]', match.group(2)):
                    problems.append(f'{source}:{number}: Japanese text without TESSEL_TEXT')

    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == '__main__':
    sys.exit(main())
