#!/usr/bin/env python3
"""ezdxf, a peer of the DXF reader benchmarks, as one long-lived process
timing itself, so that neither the interpreter's start nor the module's
import is counted.

Prints "ready" once ezdxf is imported, then for each line on stdin (a DXF
file's path) reads the file with ezdxf.readfile and prints the seconds the
read took and the number of model space entities it found. Ends at the end
of its input.
"""
import gc
import sys
import time

try:
    import ezdxf
except ImportError:
    sys.exit(1)


def main():
    print('ready', flush=True)
    for line in sys.stdin:
        path = line.rstrip('\n')
        if not path:
            continue
        try:
            start = time.perf_counter()
            doc = ezdxf.readfile(path)
            seconds = time.perf_counter() - start
        except (IOError, ezdxf.DXFError):
            print('-1 0', flush=True)
            continue
        count = len(doc.modelspace())
        # The document's teardown (reference cycles) is left out of the
        # next read's time.
        del doc
        gc.collect()
        print(seconds, count, flush=True)


if __name__ == '__main__':
    main()
