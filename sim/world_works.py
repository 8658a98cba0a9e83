"""The stand-in world's works, reading and materials: what the companion writes, reads and keeps on
its workbench, one list that the desk, the workbench tray, the works pages, the shares, the resume
hub and the room read alike.

  READING    the book on the desk and in co-reading: its title, pages and the bookmark's page
  WORKS      the versioned works, oldest version first (work-tide is the one on the desk, work-lamp
             the one paused on the workbench); DELIVERED_VERSIONS of them were shared
  NOTES      the short notes
  WORKBENCH  what lies on the workbench: reference pictures, clippings and the paused manuscript

The lived-in world (make run) starts with the works and notes in the works pages and the reading
bound (sim/phone_works.py seeds them); a bare world has neither, and the desk and the workbench
say so.
"""

PAGE_BREAK = "%%PAGE%%"

READING = {
    "artifact_id": "read-lighthouse",
    "title": "海风与旧灯塔",
    "bookmark_page": 3,
    "unclear_count": 2,
    "pages": [
        "灯塔在镇子最东头，退潮的时候能一路走到它脚下。守塔的老人说，雾大的夜里，光要转上十二圈，船才认得回家的路。",
        "她第一次去灯塔，是跟着送信的邮差。邮差把信塞进塔门边的铁盒，说这里的信一年只取两回。",
        "铁盒里压着一封没有寄出的信，信封上只写了一个日期。她没有拆开，只是把它放回原处，又把盒盖扣紧了一点。",
        "后来每次起雾，她都会想起那封信。想它是写给谁的，想写信的人后来有没有等到回音。",
        "春天的时候，灯塔换了新的灯罩。旧的那只被搬进了镇上的图书馆，摆在窗边，傍晚会映出一圈淡淡的光。",
        "她在图书馆的借书卡上写下自己的名字，又在背面画了一座小小的灯塔。下一个借书的人，会看见吗？",
    ],
}

WORKS = [
    {"artifact_id": "work-tide", "title": "潮汐笔记", "versions": [
        ("ver-tide-1", "潮水退去的时候，我在沙上写下第一行。"),
        ("ver-tide-2", "潮水退去的时候，我在沙上写下第一行，又被浪抹平。"),
        ("ver-tide-3", "潮水退去的时候，我们在沙上写下第一行，浪来了也不怕。"),
        ("ver-tide-4", "还没寄出的第四稿：写给你的那一段还在改。"),
    ]},
    {"artifact_id": "work-lamp", "title": "灯塔随笔", "versions": [
        ("ver-lamp-1", "灯塔的光一圈一圈。"),
        ("ver-lamp-2", "还在路上的第二稿。"),
    ]},
    {"artifact_id": "work-harbor", "title": "港口速写", "versions": [
        ("ver-harbor-1", "港口的船。"),
        ("ver-harbor-2", "傍晚的港口，船一只只回来。"),
    ]},
]
DESK_WORK = "work-tide"
DELIVERED_VERSIONS = ("ver-tide-1", "ver-tide-2", "ver-tide-3", "ver-lamp-1")

NOTES = [
    {"note_id": "note-fog-morning", "title": "起雾的早晨", "body": "推开窗，对面的屋顶全不见了，只听得见渡轮的汽笛。"},
    {"note_id": "note-library-lamp", "title": "图书馆的旧灯罩", "body": "借书的时候看见了书里写的那只旧灯罩，真的摆在窗边。"},
]

WORKBENCH = {
    "images": ["灯塔草图", "旧港速写"],
    "clippings": ["旧港剪报"],
    "manuscript": "work-lamp",
    "notes": "灯塔那一章的结尾还没想好，先放着",
    "resume_hint": "从第三段接着写",
}


def work(artifact_id):
    return next((w for w in WORKS if w["artifact_id"] == artifact_id), None)


def version_text(version_id):
    """The text of a version of any work, or None."""
    for entry in WORKS:
        for vid, text in entry["versions"]:
            if vid == version_id:
                return text
    return None


def version_number(version_id):
    for entry in WORKS:
        for number, (vid, _) in enumerate(entry["versions"], start=1):
            if vid == version_id:
                return number
    return None


def reading_content():
    """The reading's text as one material, its pages split at "%%PAGE%%" lines."""
    return ("\n" + PAGE_BREAK + "\n").join(READING["pages"])


def workbench_counts(works_listed):
    """The workbench tray's counts: its pictures, its clippings and the manuscript when the works
    pages hold it (works_listed: the artifact ids there)."""
    return {"images": len(WORKBENCH["images"]), "materials": len(WORKBENCH["clippings"]),
            "works": 1 if WORKBENCH["manuscript"] in works_listed else 0}
