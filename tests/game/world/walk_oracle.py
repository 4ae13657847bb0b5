"""Independent checks of the walk grid: networkx on the same grids, and a line-by-line
transcription of the path search as the format's documentation gives it.

  walk_oracle.py grid KIND ROWS COLS SEED PREFIX
      KIND is random (35 % blocked, a few '%' marks), maze or open. Writes PREFIX.map (a map
      file) and PREFIX.json: rows, cols, kind, cells (one string a row: '#' blocked, '%' a cell
      to mark '%', '.' free) and pairs [start row, start column, goal row, goal column] of
      unmarked free cells.
  walk_oracle.py check-zones PREFIX.json LABELS
      LABELS holds the zone labels, one line a row. Prints "ok" when they induce exactly the
      8-connected components of the walkable cells.
  walk_oracle.py check-paths PREFIX.json RESULTS
      RESULTS is a JSON list of {"pair", "found", "path"} (path: [row, column] from the goal).
  walk_oracle.py astar PREFIX.json PAIRS
      PAIRS is a JSON list of [start row, start column, goal row, goal column]. Prints the
      transcribed search's paths as a JSON list, null where it fails.
"""
import json
import os
import random
import sys

import networkx

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import map_file  # noqa: E402

OFFSETS = [(-1, 0), (-1, 1), (0, 1), (1, 1), (1, 0), (1, -1), (0, -1), (-1, -1)]


def make_grid(kind, rows, cols, seed):
    rng = random.Random(seed)
    if kind == 'open':
        return [['.'] * cols for _ in range(rows)]
    if kind == 'random':
        grid = [['#' if rng.random() < 0.35 else '.' for _ in range(cols)] for _ in range(rows)]
        for r in range(rows):
            for c in range(cols):
                if grid[r][c] == '.' and rng.random() < 0.04:
                    grid[r][c] = '%'
        return grid
    if kind == 'maze':
        grid = [['#'] * cols for _ in range(rows)]
        start = (1, 1)
        grid[1][1] = '.'
        stack = [start]
        while stack:
            r, c = stack[-1]
            steps = [(dr, dc) for dr, dc in ((-2, 0), (2, 0), (0, -2), (0, 2))
                     if 0 < r + dr < rows - 1 and 0 < c + dc < cols - 1 and grid[r + dr][c + dc] == '#']
            if not steps:
                stack.pop()
                continue
            dr, dc = rng.choice(steps)
            grid[r + dr // 2][c + dc // 2] = '.'
            grid[r + dr][c + dc] = '.'
            stack.append((r + dr, c + dc))
        return grid
    sys.exit('unknown grid kind ' + kind)


def write_grid(kind, rows, cols, seed, prefix):
    grid = make_grid(kind, rows, cols, seed)
    cells = []
    for r in range(rows):
        for c in range(cols):
            if grid[r][c] == '#':
                # Either blocking bit makes a cell blocked.
                fields = {'u0': 0x8000 | (r % 7)} if (r + c) % 2 else {'u4': 0x8000 | 3, 'b10': 1}
            else:
                fields = {'u0': 1 + (r * 7 + c) % 300, 'u4': (c % 5), 'b10': 2}
            fields.update(row=r, column=c)
            cells.append(fields)
    with open(prefix + '.map', 'wb') as out:
        out.write(map_file.build({'width': cols, 'height': rows, 'kind': 0, 'cells': cells}))
    rng = random.Random(seed + 1)
    free = [(r, c) for r in range(rows) for c in range(cols) if grid[r][c] == '.']
    pairs = []
    for _ in range(40):
        (sr, sc), (gr, gc) = rng.choice(free), rng.choice(free)
        pairs.append([sr, sc, gr, gc])
    # The far corners, where the grid has them free.
    if grid[0][0] == '.' and grid[rows - 1][cols - 1] == '.':
        pairs.append([0, 0, rows - 1, cols - 1])
    with open(prefix + '.json', 'w') as out:
        json.dump({'rows': rows, 'cols': cols, 'kind': kind, 'cells': [''.join(row) for row in grid],
                   'pairs': pairs}, out)


def load(path):
    with open(path) as f:
        return json.load(f)


def graph(spec, walkable):
    rows, cols, cells = spec['rows'], spec['cols'], spec['cells']
    g = networkx.Graph()
    for r in range(rows):
        for c in range(cols):
            if cells[r][c] in walkable:
                g.add_node((r, c))
                for dr, dc in OFFSETS:
                    nr, nc = r + dr, c + dc
                    if 0 <= nr < rows and 0 <= nc < cols and cells[nr][nc] in walkable:
                        g.add_edge((r, c), (nr, nc))
    return g


def check_zones(spec, labels_path):
    with open(labels_path) as f:
        labels = [[int(v) for v in line.split()] for line in f if line.strip()]
    errors = []
    cells = spec['cells']
    for r, row in enumerate(cells):
        for c, cell in enumerate(row):
            if cell == '#' and labels[r][c] != 0:
                errors.append('blocked cell (%d, %d) has label %d' % (r, c, labels[r][c]))
            if cell != '#' and labels[r][c] == 0:
                errors.append('walkable cell (%d, %d) has no label' % (r, c))
    components = list(networkx.connected_components(graph(spec, '.%')))
    seen = {}
    for component in components:
        values = {labels[r][c] for r, c in component}
        if len(values) != 1:
            errors.append('component at %s has labels %s' % (min(component), sorted(values)))
            continue
        value = values.pop()
        if value in seen and len(components) <= 255:
            errors.append('label %d on two components, at %s and %s' % (value, seen[value], min(component)))
        seen[value] = min(component)
    print('ok %d components' % len(components) if not errors else '\n'.join(errors[:20]))
    return not errors


def check_paths(spec, results_path):
    results = load(results_path)
    cells = spec['cells']
    g = graph(spec, '.')
    errors = []
    for result in results:
        sr, sc, gr, gc = result['pair']
        reachable = networkx.has_path(g, (sr, sc), (gr, gc))
        if result['found'] != reachable:
            errors.append('%s: found %s, networkx says %s' % (result['pair'], result['found'], reachable))
            continue
        if not reachable:
            continue
        path = [tuple(cell) for cell in result['path']]
        if path[0] != (gr, gc) or path[-1] != (sr, sc):
            errors.append('%s: path runs from %s to %s' % (result['pair'], path[0], path[-1]))
        for (r1, c1), (r2, c2) in zip(path, path[1:]):
            if max(abs(r1 - r2), abs(c1 - c2)) != 1:
                errors.append('%s: (%d, %d) and (%d, %d) are not neighbours' % (result['pair'], r1, c1, r2, c2))
        for r, c in path:
            if cells[r][c] != '.':
                errors.append('%s: the path crosses (%d, %d), which is %r' % (result['pair'], r, c, cells[r][c]))
        shortest = networkx.shortest_path_length(g, (sr, sc), (gr, gc))
        steps = len(path) - 1
        if steps < shortest or (spec['kind'] == 'open' and steps != shortest):
            errors.append('%s: %d steps, networkx %d' % (result['pair'], steps, shortest))
    print('ok %d paths' % len(results) if not errors else '\n'.join(errors[:20]))
    return not errors


# The search as documented, transcribed: the array heap on f, the 10/17 step costs and the
# heuristic that counts a diagonal as 14.
def transcribed_search(spec, start, goal):
    rows, cols, cells = spec['rows'], spec['cols'], spec['cells']

    def inside(r, c):
        return 0 <= r < rows and 0 <= c < cols

    def blocked(r, c):
        return not inside(r, c) or cells[r][c] in '#%'

    def h(r, c):
        dr, dc = abs(r - goal[0]), abs(c - goal[1])
        return 10 * (dr + dc) - 6 * min(dr, dc)

    def step_cost(cell, nb):
        base = nodes[cell]['g'] if cell in nodes else 0
        for r in (nb[0] - 1, nb[0]):
            for c in (nb[1] - 1, nb[1]):
                if inside(r, c) and blocked(r, c):
                    return base + 17
        return base + 10

    heap = []

    def push(entry):
        heap.append(entry)
        i = len(heap) - 1
        while i > 0 and heap[(i - 1) // 2][2] > entry[2]:
            heap[i] = heap[(i - 1) // 2]
            i = (i - 1) // 2
        heap[i] = entry

    def pop():
        top = heap[0]
        last = heap.pop()
        if not heap:
            return top
        n = len(heap)
        hole = 0
        while 2 * hole + 1 < n:
            left, right = 2 * hole + 1, 2 * hole + 2
            child = right if right < n and heap[right][2] <= heap[left][2] else left
            heap[hole] = heap[child]
            hole = child
        while hole > 0 and heap[(hole - 1) // 2][2] > last[2]:
            heap[hole] = heap[(hole - 1) // 2]
            hole = (hole - 1) // 2
        heap[hole] = last
        return top

    nodes = {start: {'parent': None, 'g': 0, 'state': '0'}}
    push((start[0], start[1], h(*start)))
    while heap:
        r, c, _ = pop()
        if (r, c) == goal:
            path = []
            cell = goal
            while cell is not None:
                path.append(list(cell))
                cell = nodes[cell]['parent']
            return path
        nodes[(r, c)]['state'] = '1'
        for nr in range(r - 1, r + 2):
            for nc in range(c - 1, c + 2):
                if not inside(nr, nc) or blocked(nr, nc):
                    continue
                record = nodes.get((nr, nc))
                if record and record['state'] == '1':
                    continue
                cost = step_cost((r, c), (nr, nc))
                if record and record['state'] == '2':
                    if cost < record['g']:
                        record['g'] = cost
                        record['parent'] = (r, c)
                else:
                    nodes[(nr, nc)] = {'parent': (r, c), 'g': cost, 'state': '2'}
                    push((nr, nc, cost + h(nr, nc)))
    return None


def main():
    command = sys.argv[1] if len(sys.argv) > 1 else ''
    if command == 'grid' and len(sys.argv) == 7:
        write_grid(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5]), sys.argv[6])
    elif command == 'check-zones' and len(sys.argv) == 4:
        sys.exit(0 if check_zones(load(sys.argv[2]), sys.argv[3]) else 1)
    elif command == 'check-paths' and len(sys.argv) == 4:
        sys.exit(0 if check_paths(load(sys.argv[2]), sys.argv[3]) else 1)
    elif command == 'astar' and len(sys.argv) == 4:
        spec = load(sys.argv[2])
        print(json.dumps([transcribed_search(spec, (sr, sc), (gr, gc)) for sr, sc, gr, gc in json.loads(sys.argv[3])]))
    else:
        sys.exit(__doc__)


if __name__ == '__main__':
    main()
