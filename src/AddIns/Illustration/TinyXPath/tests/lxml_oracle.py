"""Writes generated InkML documents and, for each, the XPath 1.0 results that
lxml gives for expressions on which the engine follows the recommendation.

usage: lxml_oracle.py <output folder>
Each document N is written as docN.xml, its results as docN.tsv
(expression <tab> result); results are written the way the engine prints
them: integral numbers without a fraction, booleans as true/false, a node
set of attributes as its first value in document order."""
import random
import sys
from pathlib import Path

from lxml import etree

EXPRESSIONS = [
    "count(tracegroup)",
    "count(tracegroup/trace)",
    "count(tracegroup[1]/trace)",
    "count(tracegroup[2]/*)",
    "count(tracegroup/trace[2])",
    "count(tracegroup/annotation)",
    "count(definitions/brush)",
    "tracegroup[1]/@id",
    "tracegroup[2]/@id",
    "tracegroup[2]/trace[1]/@contextRef",
    "tracegroup/trace[3]/@contextRef",
    "tracegroup[1]/*[2]/@contextRef",
    "definitions/brush/@id",
    "count(tracegroup) * 2 + 1",
    "count(tracegroup/trace) - count(tracegroup) - 1",
    "count(tracegroup/trace) mod 3",
    "count(tracegroup/trace) div 2",
    "count(tracegroup) = 2",
    "count(tracegroup) > 1 and count(tracegroup/trace) < 9",
    "7 * 6 - 40",
    "9 div 4",
    "concat('pen', 'tip', 'x')",
    "substring('inkml', 2, 3)",
    "substring('inkml', 3)",
    "translate('trace', 'ace', 'ACE')",
    "contains('tracegroup', 'group')",
    "starts-with('tracegroup', 'race')",
    "string-length('channel')",
    "normalize-space('  a   b  ')",
    "not(count(tracegroup) = 0)",
]


def fmt(value):
    if isinstance(value, bool):
        return "true" if value else "false"
    if isinstance(value, float):
        if value.is_integer():
            return str(int(value))
        return repr(value)
    if isinstance(value, list):
        return str(value[0]) if value else ""
    return str(value)


def document(rng):
    ink = etree.Element("ink")
    defs = etree.SubElement(ink, "definitions")
    for b in range(rng.randint(1, 3)):
        brush = etree.SubElement(defs, "brush", id="brush%d" % b)
        ax = etree.SubElement(brush, "annotationXML")
        etree.SubElement(ax, "width").text = str(rng.randint(1, 9))
    for g in range(rng.randint(2, 5)):
        group = etree.SubElement(ink, "tracegroup", id="layer%d" % g)
        for t in range(rng.randint(0, 6)):
            if rng.random() < 0.2:
                etree.SubElement(group, "annotation", type="k%d" % t).text = "v"
            trace = etree.SubElement(group, "trace", contextRef="#ctx%d" % rng.randint(0, 99))
            trace.text = ",".join("%d %d" % (rng.randint(0, 500), rng.randint(0, 500)) for _ in range(3))
    return ink


def main():
    out = Path(sys.argv[1])
    out.mkdir(parents=True, exist_ok=True)
    rng = random.Random(20261217)
    for n in range(8):
        ink = document(rng)
        (out / ("doc%d.xml" % n)).write_bytes(etree.tostring(ink))
        lines = ["%s\t%s" % (e, fmt(ink.xpath(e))) for e in EXPRESSIONS]
        (out / ("doc%d.tsv" % n)).write_text("\n".join(lines) + "\n")


main()
