#!/usr/bin/env python3
"""Reads the app's process tree under a running bench-soak every 20 s (PSS of the tree, of the web
process, and the web process's anonymous part), so that a soak's series is not one reading per sample
but the lowest of the window's readings, where the web process is after its memory watch let go.
  bench/soak_watch.py ROOT_PID [SECONDS]  > watch.tsv
ROOT_PID is any ancestor of the bench (its session.sh, say); the app is the quorvane-desktop process under it."""
import os, sys, time

def children():
    kids = {}
    for d in os.listdir('/proc'):
        if not d.isdigit():
            continue
        try:
            with open(f'/proc/{d}/stat') as f:
                text = f.read()
        except OSError:
            continue
        ppid = int(text[text.rfind(')') + 2:].split()[1])
        kids.setdefault(ppid, []).append(int(d))
    return kids

def tree(root, kids):
    out, todo = [], [root]
    while todo:
        p = todo.pop()
        out.append(p)
        todo.extend(kids.get(p, []))
    return out

def comm(pid):
    try:
        with open(f'/proc/{pid}/comm') as f:
            return f.read().strip()
    except OSError:
        return ''

def rollup(pid):
    fields = {}
    try:
        with open(f'/proc/{pid}/smaps_rollup') as f:
            for line in f:
                parts = line.split()
                if len(parts) >= 2 and parts[0].endswith(':') and parts[1].isdigit():
                    fields[parts[0][:-1]] = int(parts[1])
    except OSError:
        pass
    return fields

root = int(sys.argv[1])
every = float(sys.argv[2]) if len(sys.argv) > 2 else 20
start = time.time()
print('epoch_s\ttree_mb\tweb_mb\tweb_anon_mb\tprogram_mb', flush=True)
while os.path.exists(f'/proc/{root}'):
    kids = children()
    apps = [p for p in tree(root, kids) if comm(p) == 'quorvane-deskto']
    if apps:
        total = web = anon = prog = 0
        for p in tree(apps[0], kids):
            r = rollup(p)
            total += r.get('Pss', 0)
            if comm(p) == 'WebKitWebProces':
                web += r.get('Pss', 0)
                anon += r.get('Pss_Anon', 0)
            if p == apps[0]:
                prog += r.get('Pss', 0)
        print(f'{time.time():.0f}\t{total/1024:.1f}\t{web/1024:.1f}\t{anon/1024:.1f}\t{prog/1024:.1f}', flush=True)
    time.sleep(every)
