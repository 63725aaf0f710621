using UnityEditor;
using UnityEngine;

namespace Unity.Burst.Editor
{
    internal class BurstInspectorWindow : EditorWindow
    {
        static readonly GUIContent s_Title = new GUIContent("Burst Inspector");
        static readonly GUIContent s_Refresh = new GUIContent("Refresh", "Compile the selected job again.");
        static readonly GUIContent s_Safety = new GUIContent("Safety Checks", "Show the code with safety checks enabled.");
        static readonly GUIContent s_Search = new GUIContent("Search", "Find text in the generated assembly.");
        const string k_NoSelection = "Select a job or a function on the left to see its generated code.";

        string m_Filter = string.Empty;

        public static void Open()
        {
            var window = GetWindow<BurstInspectorWindow>();
            window.titleContent = s_Title;
            window.Show();
        }

        void OnGUI()
        {
            using (new EditorGUILayout.HorizontalScope(EditorStyles.toolbar))
            {
                GUILayout.Button(s_Refresh, EditorStyles.toolbarButton);
                GUILayout.Toggle(true, s_Safety, EditorStyles.toolbarButton);
                m_Filter = EditorGUILayout.TextField(s_Search, m_Filter);
            }
            EditorGUILayout.HelpBox(k_NoSelection, MessageType.Info);
        }
    }
}
