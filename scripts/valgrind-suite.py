#!/usr/bin/env python3
"""Runs every test of a CTest build tree under valgrind memcheck, several at once, children
(kwd, started by its tests) included. A test fails on any invalid access, use of uninitialised
memory, definite or indirect leak, or its own failure. Logs go to <build>/valgrind/. Left out:
tests that are Python or bash scripts (memcheck would check the interpreter), and
the allocation-failure tests, which replace the allocator that memcheck replaces itself (they run
under AddressSanitizer and LeakSanitizer instead).

    scripts/valgrind-suite.py BUILD [-j N] [--exclude REGEX]
"""
import argparse
import concurrent.futures
import hashlib
import json
import os
import re
import subprocess
import sys
import time

VALGRIND = [
    'valgrind', '--quiet', '--error-exitcode=99', '--leak-check=full',
    '--errors-for-leak-kinds=definite,indirect', '--show-leak-kinds=definite,indirect',
    '--trace-children=yes', '--trace-children-skip=/bin/*,/usr/bin/*,/sbin/*,/usr/sbin/*',
    '--num-callers=30',
    '--suppressions=' + os.path.join(os.path.dirname(os.path.abspath(__file__)), 'valgrind.supp'),
]


def tests_of(build):
    listing = subprocess.run(['ctest', '--test-dir', build, '--show-only=json-v1'], check=True,
                             capture_output=True, text=True).stdout
    for test in json.loads(listing)['tests']:
        properties = {p['name']: p['value'] for p in test.get('properties', [])}
        env = dict(os.environ)
        for assignment in properties.get('ENVIRONMENT', []):
            name, _, value = assignment.partition('=')
            env[name] = value
        yield test['name'], test['command'], properties.get('WORKING_DIRECTORY', build), env


def log_name(test):
    """A file name for the test's log: its name without the parameter CTest appends, made safe, and
    cut to what a file system takes (a hash of the whole name keeps cut names apart)."""
    base = re.sub(r'[^A-Za-z0-9_.-]', '_', test.split('  # ')[0])
    if len(base) > 150:
        base = base[:140] + '-' + hashlib.sha1(test.encode()).hexdigest()[:8]
    return base + '.log'


def run(build, name, command, cwd, env, timeout):
    log = os.path.join(build, 'valgrind', log_name(name))
    start = time.time()
    with open(log, 'w') as out:
        try:
            status = subprocess.run(VALGRIND + ['--log-fd=2'] + command, cwd=cwd, env=env, stdout=out,
                                    stderr=subprocess.STDOUT, timeout=timeout).returncode
        except subprocess.TimeoutExpired:
            status = 'timeout'
    return name, status, time.time() - start, log


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('build')
    parser.add_argument('-j', type=int, default=4)
    parser.add_argument('--exclude', default=None)
    parser.add_argument('--timeout', type=int, default=3600)
    args = parser.parse_args()
    os.makedirs(os.path.join(args.build, 'valgrind'), exist_ok=True)
    tests = [t for t in tests_of(args.build) if not (args.exclude and re.search(args.exclude, t[0]))]
    scripts = [t for t in tests if os.path.basename(t[1][0]).startswith(('python', 'bash'))]
    allocators = [t for t in tests if re.match(r'(AllocationFailureTest|ArmingAllocationFailure|FrontEndAllocation)\.', t[0])]
    for name, *_ in scripts:
        print(f'left out (a script): {name}', flush=True)
    for name, *_ in allocators:
        print(f'left out (replaces the allocator): {name}', flush=True)
    tests = [t for t in tests if t not in scripts and t not in allocators]
    start = time.time()
    failed = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.j) as pool:
        futures = [pool.submit(run, args.build, *test, args.timeout) for test in tests]
        for future in concurrent.futures.as_completed(futures):
            name, status, seconds, log = future.result()
            if status != 0:
                failed.append((name, status, log))
                print(f'FAILED ({status}) {name} after {seconds:.0f} s: {log}', flush=True)
    minutes = (time.time() - start) / 60
    print(f'valgrind memcheck: {len(tests) - len(failed)} of {len(tests)} tests clean in {minutes:.1f} min')
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())
