import json,os,re,sys
root=sys.argv[1]
p=root+'/scenes/GamePlay.json'
txt=open(p).read()
def add(name, level):
    global txt
    if not os.path.exists(root+'/levels/'+level+'.json'): return
    if ('"level": "%s"'%level) in txt: return
    m=re.search(r'("name": "%s",\n(\s*))'%re.escape(name), txt)
    if not m: print('no object', name); return
    txt=txt[:m.end()]+'"level": "%s",\n%s'%(level,m.group(2))+txt[m.end():]
for env,prefix in (("city","CityLevel_"),("jungle","JungleLevel_"),("desert","DesertLevel_")):
    for i in range(20): add(prefix+str(i), "%s/%02d"%(env,i))
for i in range(10): add("Lesson_%d"%i, "learning/%02d"%i)
add("FreeSpawn_City","city/free"); add("FreeSpawn_Jungle","jungle/free"); add("FreeSpawn_Desert","desert/free")
add("CityRaceTrack","city/race"); add("JungleRaceTrack","jungle/race"); add("DesertRaceTrack","desert/race")
open(p,'w').write(txt)
