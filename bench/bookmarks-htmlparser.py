#!/usr/bin/env python3
# The baseline of the bookmark import benchmark: Python's own HTML parser walking a bookmark file,
# noting each tag and text as the import does. Prints the seconds the walk took.
import sys
import time
from html.parser import HTMLParser


class Walker(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.tags = 0
        self.texts = 0

    def handle_starttag(self, tag, attrs):
        self.tags += 1

    def handle_endtag(self, tag):
        self.tags += 1

    def handle_data(self, data):
        self.texts += 1


def main():
    with open(sys.argv[1], "rb") as file:
        data = file.read()
    start = time.perf_counter()
    walker = Walker()
    walker.feed(data.decode("utf-8"))
    walker.close()
    print(f"{time.perf_counter() - start:.6f}")


if __name__ == "__main__":
    main()
