#!/usr/bin/env python3
"""lxml, the peer of the InkML reading benchmark, timing itself so that the
interpreter's start is not counted: parses the file and counts
/ink/tracegroup/trace. Prints the seconds and the count."""
import sys
import time

from lxml import etree

start = time.perf_counter()
tree = etree.parse(sys.argv[1])
count = len(tree.xpath('/ink/tracegroup/trace'))
print(time.perf_counter() - start, count)
