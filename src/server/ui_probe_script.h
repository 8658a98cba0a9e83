// The display probe run in the page by "/api/ui/probe"; "__PAGE__" is replaced by the section.
#pragma once

#include <string_view>

namespace velkin {

// Shows the section, waits 50 ms, then gathers "name=value" parts, joins them with "|" and sends
// them as the value of a GET. Absent things read "missing", "none", "undef", "?" or -1, as in
// "anims=-1" where getAnimations is lacking. The probe changes the page: it clicks the first
// ".more" element to compare the grid rows before and after. UIReport keeps 512 bytes, so a long
// report loses its last parts; add important ones early. The section lands inside a quoted string
// and must hold no quote or backslash.
inline constexpr std::string_view kUIProbeScriptTemplate = R"JS((function(){try{
var P="__PAGE__";
if(typeof go==="function"){go(P);}
setTimeout(function(){try{
var q=function(s){return document.querySelector(s);};
var an=function(el){if(!el)return "missing";var cs=getComputedStyle(el);return cs.animationName||"none";};
var and=function(el){if(!el)return "missing";var cs=getComputedStyle(el);return (cs.animationName||"none")+"@"+(cs.animationDelay||"0s");};
var f=[];
var curBtn=q(".nav-btn.active,[data-page].active");
f.push("cur="+(curBtn?(curBtn.getAttribute("data-page")||curBtn.id||"?"):"none"));
var anims=-1;try{anims=document.getAnimations?document.getAnimations().length:-1;}catch(e){}
f.push("anims="+anims);
f.push("page="+an(document.getElementById("page-"+P)));
var sec=document.getElementById("page-"+P);
f.push("row="+and(sec?sec.querySelector(".row"):null));
var dyn=null;if(sec){dyn=sec.querySelector(".mem-item,.mod-item,#chat .msg,.step");}
f.push("dyn="+and(dyn));
var ind=document.getElementById("navInd");
f.push("ind="+(ind?(getComputedStyle(ind).transform||"none"):"missing"));
var more=q(".more");
if(more){var wrap=more.parentElement;var gtr=function(){return wrap?getComputedStyle(wrap).gridTemplateRows:"?";};
var before=gtr();more.click();var after=gtr();var chev=more.querySelector("svg,.chev");
f.push("expand="+before+">"+after+"["+(wrap?wrap.className:"")+"]"+(chev?String(getComputedStyle(chev).transform).slice(0,24):""));}
else{f.push("expand=none");}
f.push("sk="+document.querySelectorAll(".sk-row").length);
var dot=q(".live-dot");
f.push("live="+(dot?(getComputedStyle(dot,"::after").animationName+"("+dot.className+")"):"none"));
f.push("renders="+(typeof window.__renders==="number"?window.__renders:-1));
var chat=document.getElementById("chat");
f.push("chat="+(chat?chat.children.length:-1));
f.push("hist="+(typeof window.__histLoaded==="undefined"?"undef":String(window.__histLoaded)));
f.push("herr="+(window.__histErr||"none"));
f.push("hinfo="+(window.__histInfo||"none"));
f.push("lh="+(typeof window.__histCount==="undefined"?"none":window.__histCount));
f.push("mrow="+document.querySelectorAll("#chat .msg").length);
f.push("meta="+document.querySelectorAll("#chat .msg .meta").length);
fetch("/api/ui/dpr?value="+encodeURIComponent(f.join("|")),{credentials:"same-origin"});
}catch(e){}},50);
}catch(e){fetch("/api/ui/dpr?value="+encodeURIComponent("error="+(e&&e.message||e)),{credentials:"same-origin"});}})();)JS";

}  // namespace velkin
