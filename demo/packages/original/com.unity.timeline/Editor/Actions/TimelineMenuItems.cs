using UnityEditor;
using UnityEngine;
using UnityEngine.Timeline;

namespace UnityEditor.Timeline
{
    static class TimelineMenuItems
    {
        const string k_CreateMenu = "Assets/Create/Timeline/";

        [MenuItem("Window/Sequencing/Timeline", false, 1)]
        static void OpenWindow()
        {
            TimelineWindowOpener.Open("Timeline");
        }

        [MenuItem(k_CreateMenu + "Timeline Asset", false, 450)]
        static void CreateTimelineAsset()
        {
            string path = EditorUtility.SaveFilePanelInProject(
                "Create Timeline Asset",
                "New Timeline",
                "playable",
                "Choose where to save the new Timeline asset.");
            if (string.IsNullOrEmpty(path))
                return;
            AssetDatabase.CreateAsset(ScriptableObject.CreateInstance<TimelineAsset>(), path);
        }

        [MenuItem("GameObject/Timeline/Create Director", false, 10)]
        static void CreateDirector(MenuCommand command)
        {
            var go = new GameObject("Timeline Director");
            Undo.RegisterCreatedObjectUndo(go, "Create Timeline Director");
            GameObjectUtility.SetParentAndAlign(go, command.context as GameObject);
            Selection.activeGameObject = go;
        }
    }
}
